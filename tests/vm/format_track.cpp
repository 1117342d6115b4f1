// Formats one track side of a floppy drive with a given number of sectors
// by a raw FORMAT TRACK command: in QEMU this writes nothing but makes the
// sectors after them missing ("end of cylinder" on a read), the one way to
// make a missing sector there.
//   format_track DEVICE CYLINDER HEAD SECTORS
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: format_track DEVICE CYLINDER HEAD SECTORS\n");
    return 2;
  }
  const unsigned cylinder = static_cast<unsigned>(std::atoi(argv[2]));
  const unsigned head = static_cast<unsigned>(std::atoi(argv[3]));
  const unsigned sectors = static_cast<unsigned>(std::atoi(argv[4]));
  const int fd = open(argv[1], O_RDWR | O_NDELAY);
  if (fd < 0) {
    std::perror("open");
    return 1;
  }
  struct stat info {};
  fstat(fd, &info);
  const unsigned unit = minor(info.st_rdev) & 3;
  // The address field of each sector: cylinder, head, number, size code.
  std::vector<unsigned char> fields;
  for (unsigned s = 1; s <= sectors; ++s) {
    fields.insert(fields.end(),
                  {static_cast<unsigned char>(cylinder), static_cast<unsigned char>(head),
                   static_cast<unsigned char>(s), 2});
  }
  floppy_raw_cmd command{};
  command.flags = FD_RAW_WRITE | FD_RAW_INTR | FD_RAW_NEED_SEEK | FD_RAW_NEED_DISK;
  command.data = fields.data();
  command.length = static_cast<long>(fields.size());
  command.rate = 0;
  command.track = static_cast<int>(cylinder);
  const unsigned char bytes[] = {0x4D, static_cast<unsigned char>((head << 2) | unit),
                                 2,    static_cast<unsigned char>(sectors),
                                 0x54, 0xF6};
  command.cmd_count = sizeof bytes;
  std::memcpy(command.cmd, bytes, sizeof bytes);
  if (ioctl(fd, FDRAWCMD, &command) != 0) {
    std::perror("FDRAWCMD");
    return 1;
  }
  std::printf("format: reply %d:", command.reply_count);
  for (int i = 0; i < command.reply_count; ++i) std::printf(" %02x", command.reply[i]);
  std::printf("\n");
  return (command.reply[0] & 0xC0) == 0 ? 0 : 1;
}
