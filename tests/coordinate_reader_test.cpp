#include "coordinate_reader.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr Coordinate untouched = 12345;

struct Case {
  const char* name;
  const char* input;
  std::optional<ReadFailure> want_failure;
  Coordinate want_value;
  const char* want_left;  // what the next read starts from
};

TEST(ReadCoordinate, ReadsAsFormattedExtractionAndNamesEachFailure) {
  const Case cases[] = {
      {"leading whitespace of every kind", " \t\r\n\v\f42 x", std::nullopt, 42, " x"},
      {"plus sign and leading zeros", "+007", std::nullopt, 7, ""},
      {"stops before a letter", "12abc", std::nullopt, 12, "abc"},
      {"stops before a decimal point", "3.7", std::nullopt, 3, ".7"},
      {"lowest", "-2147483648\n", std::nullopt, -2147483648, "\n"},
      {"highest", "2147483647", std::nullopt, 2147483647, ""},
      {"many leading zeros", "000000000000000000000000001", std::nullopt, 1, ""},
      {"just above highest", "2147483648 5", ReadFailure::out_of_range, untouched, " 5"},
      {"just below lowest", "-2147483649", ReadFailure::out_of_range, untouched, ""},
      // The limit's own digits, then one more: the limit reached is no reason to stop reading.
      {"highest then a digit", "21474836470", ReadFailure::out_of_range, untouched, ""},
      {"lowest then a digit", "-21474836480 5", ReadFailure::out_of_range, untouched, " 5"},
      {"far too many digits", "99999999999999999999999999", ReadFailure::out_of_range, untouched,
       ""},
      {"letters", "abc", ReadFailure::not_a_whole_number, untouched, "abc"},
      {"decimal point", ".7", ReadFailure::not_a_whole_number, untouched, ".7"},
      {"lone plus at the end", "+", ReadFailure::not_a_whole_number, untouched, ""},
      {"sign then blank", "- 5", ReadFailure::not_a_whole_number, untouched, " 5"},
      {"nothing at all", "", ReadFailure::input_ended, untouched, ""},
      {"only whitespace", " \r\n\t ", ReadFailure::input_ended, untouched, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    Coordinate value = untouched;
    EXPECT_EQ(read_coordinate(in, value), c.want_failure);
    EXPECT_EQ(value, c.want_value);
    EXPECT_EQ(in.fail(), c.want_failure.has_value());
    in.clear();
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.want_left);
  }
}

TEST(ReadCoordinate, ReadsSuccessiveValuesAndStopsAtTheEnd) {
  std::istringstream in("3 4\n-5");
  Coordinate x = 0;
  Coordinate y = 0;
  Coordinate z = 0;
  Coordinate w = untouched;
  EXPECT_EQ(read_coordinate(in, x), std::nullopt);
  EXPECT_EQ(read_coordinate(in, y), std::nullopt);
  EXPECT_EQ(read_coordinate(in, z), std::nullopt);
  EXPECT_EQ(read_coordinate(in, w), ReadFailure::input_ended);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(z, -5);
  EXPECT_EQ(w, untouched);
}

}  // namespace
