/*
 * Checks a date-time strictly and writes it again in one canonical spelling. A Reader walks the
 * text once from left to right; the fields are read, range-checked and matched with their
 * separators in order, and the first mismatch ends the parse with a reason. The result is then
 * printed from the parsed values. The time is not converted: an offset other than zero is kept
 * along with its local hour.
 */
#include "update/rfc3339.hpp"

#include <cctype>
#include <cstdio>

namespace zandori::update {

namespace {

// A cursor over the text. A failed take or take_any leaves the position alone, so another
// alternative can be tried; digits may have moved on before failing, so its callers give up.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Needs exactly `count` digits: a year "26-0" fails, and a fifth year digit is left for the
    // following take to refuse.
    Result<int> digits(int count, const char* what) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[at_]))) {
                return fail(std::string("the ") + what + " could not be parsed");
            }
            value = value * 10 + (text_[at_++] - '0');
        }
        return value;
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }

    bool take_any(std::string_view set, char& got) {
        if (at_ < text_.size() && set.find(text_[at_]) != std::string_view::npos) return got = text_[at_++], true;
        return false;
    }

    std::string_view fraction() {
        auto start = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        return text_.substr(start, at_ - start);
    }

    bool done() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// `month` must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string two(int value) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

Result<std::string> normalise_rfc3339(std::string_view text) {
    Reader in(text);
    auto year = in.digits(4, "year");
    if (!year) return Error{year.error()};
    if (!in.take('-')) return fail("a '-' must follow the year");
    auto month = in.digits(2, "month");
    if (!month) return Error{month.error()};
    if (*month < 1 || *month > 12) return fail("the month is out of range");
    if (!in.take('-')) return fail("a '-' must follow the month");
    auto day = in.digits(2, "day");
    if (!day) return Error{day.error()};
    // Has to follow the month's range check, which days_in_month depends on.
    if (*day < 1 || *day > days_in_month(*year, *month)) return fail("the day is out of range");
    char separator = 0;
    if (!in.take_any("Tt", separator)) return fail("the date and time must be separated by 'T'");
    auto hour = in.digits(2, "hour");
    if (!hour) return Error{hour.error()};
    if (*hour > 23) return fail("the hour is out of range");
    if (!in.take(':')) return fail("a ':' must follow the hour");
    auto minute = in.digits(2, "minute");
    if (!minute) return Error{minute.error()};
    if (*minute > 59) return fail("the minute is out of range");
    if (!in.take(':')) return fail("a ':' must follow the minute");
    auto second = in.digits(2, "second");
    if (!second) return Error{second.error()};
    // A leap second written as 60 is refused.
    if (*second > 59) return fail("the second is out of range");
    std::string fraction;
    if (in.take('.')) {
        fraction = std::string(in.fraction());
        if (fraction.empty()) return fail("the fraction of a second could not be parsed");
        // The digits are counted before zeros are trimmed: ".500" becomes "5" and ".000" loses its
        // point altogether, but ten digits fail even if they are all zeros.
        if (fraction.size() > 9) return fail("the fraction of a second has more than nine digits");
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    std::string offset;
    char sign = 0;
    if (in.take_any("Zz", sign)) {
        offset = "Z";
    } else if (in.take_any("+-", sign)) {
        auto oh = in.digits(2, "offset hour");
        if (!oh) return Error{oh.error()};
        if (*oh > 23) return fail("the offset hour is out of range");
        if (!in.take(':')) return fail("a ':' must follow the offset hour");
        auto om = in.digits(2, "offset minute");
        if (!om) return Error{om.error()};
        if (*om > 59) return fail("the offset minute is out of range");
        // "+00:00" and "-00:00" both become "Z"; "+05:30" stays as it is.
        offset = *oh == 0 && *om == 0 ? "Z" : std::string(1, sign) + two(*oh) + ":" + two(*om);
    } else {
        return fail("the offset is missing");
    }
    // Without this, a valid start followed by anything, such as a trailing space, would be
    // accepted.
    if (!in.done()) return fail("unexpected characters after the offset");
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%s-%s", *year, two(*month).c_str(), two(*day).c_str());
    return std::string(date) + "T" + two(*hour) + ":" + two(*minute) + ":" + two(*second) +
           (fraction.empty() ? "" : "." + fraction) + offset;
}

}  // namespace zandori::update
