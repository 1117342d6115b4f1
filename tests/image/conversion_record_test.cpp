#include "image/conversion_record.h"

#include <gtest/gtest.h>

#include <string>

namespace trax::testing {
namespace {

// Any path comes back whole (a line end in it too); a text that is not a
// whole record is none.
TEST(ConversionRecordTest, ReadsBackWhatItWritesAndNothingElse) {
  ConversionRecord record;
  record.image_path = "/home/a b/it's\nodd.img";
  record.image = {2049, 123456789012};
  record.image_bytes = 301234;
  record.temporary_bytes = 1474560;
  record.temporary_crc32 = 0x0BADF00D;
  const std::string text = FormatConversionRecord(record);
  const std::optional<ConversionRecord> back = ParseConversionRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->image_path, record.image_path);
  EXPECT_EQ(back->image, record.image);
  EXPECT_EQ(back->image_bytes, record.image_bytes);
  EXPECT_EQ(back->temporary_bytes, record.temporary_bytes);
  EXPECT_EQ(back->temporary_crc32, record.temporary_crc32);
  for (const size_t cut : {size_t{0}, size_t{10}, text.size() / 2, text.size() - 1}) {
    EXPECT_FALSE(ParseConversionRecord(text.substr(0, cut))) << cut;
  }
  std::string longer = text;
  longer.replace(longer.find("image 2"), 8, "image 99");
  EXPECT_FALSE(ParseConversionRecord(longer));
  EXPECT_FALSE(ParseConversionRecord("x" + text));
}

}  // namespace
}  // namespace trax::testing
