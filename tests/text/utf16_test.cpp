/*
 * Checks the UTF-16 surrogate helpers: how 32-bit units at each edge of the leading (D800–DBFF)
 * and trailing (DC00–DFFF) ranges are classified, and how a pair is joined into the code point it
 * encodes.
 */
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace connector::text {
namespace {

TEST(Utf16, SurrogatesAndTheirEdges) {
  struct Case {
    std::uint32_t unit;
    bool leading;
    bool trailing;
  };
  // 0x1D800 has the low 16 bits of a leading surrogate but lies above 0xFFFF, so it must not be
  // classified by its low bits alone.
  const Case cases[] = {{0xD7FF, false, false}, {0xD800, true, false},  {0xDBFF, true, false},
                        {0xDC00, false, true},  {0xDFFF, false, true},  {0xE000, false, false},
                        {0x0000, false, false}, {0xFFFF, false, false}, {0x1D800, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(is_leading_surrogate(c.unit), c.leading);
    EXPECT_EQ(is_trailing_surrogate(c.unit), c.trailing);
    EXPECT_EQ(is_surrogate(c.unit), c.leading || c.trailing);
  }
}

TEST(Utf16, APairStandsForOneCharacterAboveTheBasicPlane) {
  struct Case {
    std::uint32_t leading;
    std::uint32_t trailing;
    char32_t character;
  };
  // The pairs give the first, a middle and the last supplementary code point; D83D, DE00 gives
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const Case cases[] = {{0xD800, 0xDC00, U'\U00010000'},
                        {0xD83D, 0xDE00, U'\U0001F600'},
                        {0xDBFF, 0xDFFF, U'\U0010FFFF'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leading);
    EXPECT_EQ(combine_surrogates(c.leading, c.trailing), c.character);
  }
}

}  // namespace
}  // namespace connector::text
