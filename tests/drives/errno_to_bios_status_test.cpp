/*
 * Pins the translation of host errno values into BIOS status bytes, one call for each errno.
 * Errnos with a like cause share a status, as EROFS and EACCES do, and zero still gives a failure
 * code.
 */
#include "drives/errno_to_bios_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/bios_status.h"

namespace trax {
namespace {

TEST(ErrnoStatusTest, MapsTheFailuresADriveCanMeet) {
  EXPECT_EQ(BiosStatusForErrno(EROFS), kBiosWriteProtected);
  EXPECT_EQ(BiosStatusForErrno(EACCES), kBiosWriteProtected);
  EXPECT_EQ(BiosStatusForErrno(ENOENT), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(ENXIO), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(ENOMEDIUM), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(EIO), kBiosCrcError);
  EXPECT_EQ(BiosStatusForErrno(ENOSPC), kBiosSectorNotFound);
  EXPECT_EQ(BiosStatusForErrno(EINVAL), kBiosBadCommand);
  EXPECT_EQ(BiosStatusForErrno(EINTR), kBiosControllerFailure);
  EXPECT_EQ(BiosStatusForErrno(0), kBiosControllerFailure) << "never success";
}

}  // namespace
}  // namespace trax
