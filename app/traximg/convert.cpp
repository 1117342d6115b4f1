#include <string>

#include "app/image_note.h"
#include "app/traximg/traximg.h"
#include "image/disk_image.h"
#include "messages/messages.h"

namespace trax {

namespace {

void AlreadyRaw(Console& console, const std::string& path) {
  console.WriteName(path);
  console.WriteText(": bereits im Rohformat, bleibt unverändert.\r\n");
}

}  // namespace

void ImageConvert(Platform& platform, const std::vector<std::string>& operands) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(operands[0]);
  uint16_t size_kb = 1440;  // used by the container only when it creates

  // Looked at for reading first, so a raw image is never opened for writing.
  int16_t kind = kKindUnknown;
  {
    DiskImageDir probe(platform.files, platform.heap, platform.clock);
    probe.Init(operands[0], kOpenRead, size_kb);
    kind = probe.ImageKind;
    probe.Done();
    if (probe.Status != 0) {
      WriteImageNote(console, probe, path);
      FatalError(console, probe.ErrorInfo, path);
    }
  }
  if (kind != kKindCompressed) {
    AlreadyRaw(console, path);
    return;
  }

  // Recognised again under the exclusive lock: a conversion that ran while
  // this one waited leaves a raw image, which stays as it is.
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  image.Init(operands[0], kOpenReadWrite, size_kb);
  if (image.Status != 0) {
    const int16_t info = image.ErrorInfo;
    WriteImageNote(console, image, path);
    image.Done();
    FatalError(console, info, path);
  }
  if (!image.ConvertedToRaw) {
    image.Done();
    if (image.Status != 0) FatalError(console, image.ErrorInfo, path);
    AlreadyRaw(console, path);
    return;
  }
  const uint16_t track_count = image.TrackCount();
  const uint16_t track_size = image.TrackSize();
  image.Done();
  if (image.Status != 0) FatalError(console, image.ErrorInfo, path);

  console.WriteName(path);
  console.WriteText(": in das Rohformat umgewandelt, " + std::to_string(track_count) +
                    " Spurseiten zu je " + std::to_string(track_size) + " Bytes, " +
                    std::to_string(static_cast<uint32_t>(track_count) * track_size) +
                    " Bytes.\r\n");
}

}  // namespace trax
