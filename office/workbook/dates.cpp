/*
 * Converts between calendar dates and spreadsheet date serials, and shows serials through date
 * number formats. dateSerial and formatDateSerial share the day arithmetic of daysFromCivil and
 * civilFromDays, counted from kEpoch. Both step around the phantom 1900-02-29 at serial 60.
 * tokenize splits a number format into date letters and literal runs, and isDateFormat and
 * formatDateSerial both read that token list. numberFormatFromDatePicture goes the other way: it
 * rewrites a word processor's date picture into a number format that tokenize can read.
 */
#include "office/workbook/dates.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace tabvance::office {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is shifted to start in March, so the leap day becomes the last day of the shifted
    // year. era counts whole 400-year cycles of 146097 days, rounding down for negative years.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year. (153 * mp + 2) / 5 gives the days before each shifted month:
    // March (mp 0) gives 0, April gives 31, May gives 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count from the March-based origin to 1970-01-01, so daysFromCivil(1970, 1,
    // 1) is 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month, day;
};

// The inverse of daysFromCivil. It takes the same offset and 400-year eras, then finds the year of
// the era, the day of the year and the month in the March-based calendar. Months are then moved
// back to January-based numbering. January and February belong to the next civil year, hence y +
// (m <= 2).
Civil civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// This is 1899-12-30, so a date's day count minus it is the serial: 1900-03-01 lies 61 days later
// and has serial 61.
const long long kEpoch = daysFromCivil(1899, 12, 30); // serial 0 for every date after 1900-02-28

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// Lowercases ASCII only, without consulting the locale as std::tolower would.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One piece of a number format: a run of one date letter, AM/PM, or literal text.
struct Token {
    char letter = 0; // 'y' 'm' 'd' 'h' 's', 'n' for minutes, 'a' for AM/PM; 0: literal
    std::size_t count = 0;
    std::string text;
};

// Examples: "d mmm" gives d (count 1), a literal " ", and m (count 3). An unclosed quote takes the
// rest of the format as literal text. '_' and '*' drop both themselves and the character after
// them.
std::vector<Token> tokenize(std::string_view f) {
    std::vector<Token> tokens;
    // Consecutive literals join into one token, so the minute test below can look past a whole run
    // such as ":" or " : " in one step.
    auto literal = [&](std::string_view t) {
        if (tokens.empty() || tokens.back().letter != 0)
            tokens.push_back({});
        tokens.back().text += t;
    };
    for (std::size_t i = 0; i < f.size();) {
        const char c = lower(f[i]);
        if (f[i] == '"') {
            const std::size_t end = f.find('"', i + 1);
            literal(f.substr(i + 1, (end == std::string_view::npos ? f.size() : end) - i - 1));
            i = end == std::string_view::npos ? f.size() : end + 1;
        } else if (f[i] == '\\' && i + 1 < f.size()) {
            literal(f.substr(i + 1, 1));
            i += 2;
        } else if (f[i] == '[') { // colours and locales: nothing shown
            const std::size_t end = f.find(']', i);
            i = end == std::string_view::npos ? f.size() : end + 1;
        } else if (f.substr(i, 5) == "AM/PM" || f.substr(i, 5) == "am/pm") {
            tokens.push_back({'a', 5, {}});
            i += 5;
        } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
            // A run of one letter in any case is one token: "MMMM" is m with count 4.
            std::size_t n = 1;
            while (i + n < f.size() && lower(f[i + n]) == c)
                ++n;
            tokens.push_back({c, n, {}});
            i += n;
        } else if (f[i] == '_' || f[i] == '*') { // padding: skip the character it names
            i += 2;
        } else {
            literal(f.substr(i, 1));
            ++i;
        }
    }
    // "m" right after hours or right before seconds is minutes.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].letter != 'm' || tokens[i].count > 2)
            continue;
        auto near = [&](std::size_t j) { return j < tokens.size() ? tokens[j].letter : 0; };
        std::size_t before = i, after = i + 1;
        while (before > 0 && tokens[before - 1].letter == 0)
            --before;
        while (after < tokens.size() && tokens[after].letter == 0)
            ++after;
        if ((before > 0 && near(before - 1) == 'h') || near(after) == 's')
            tokens[i].letter = 'n';
    }
    return tokens;
}

// Zero-padded to the width: month 3 gives "03" with width 2 and "3" with width 1. A longer number
// is never cut.
void appendNumber(std::string& out, long long n, std::size_t width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(width), n);
    out += buf;
}

} // namespace

std::optional<double> dateSerial(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // Fields were range-checked above. daysFromCivil accepts day 31 of any month and lands in the
    // next month, so a round trip through civilFromDays rejects days the month lacks.
    const Civil back =
        civilFromDays(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
    if (back.month != static_cast<unsigned>(month) || back.day != static_cast<unsigned>(day))
        return std::nullopt; // 31 April, 29 February of a common year
    long long serial = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
    // Dates up to 1900-02-28 come out one lower: 1900-01-01 gives 2 - 1 = 1 and 1900-02-28 gives
    // 59. 1900-03-01 keeps 61, which leaves 60 for the phantom day.
    if (serial <= 60)
        --serial; // before the phantom 1900-02-29
    // The time of day is added as a fraction: 12:00:00 adds 43200 / 86400 = 0.5.
    return static_cast<double>(serial) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// A format counts as a date format when some token is a date letter or AM/PM and no literal holds
// a digit placeholder. "yyyy-mm-dd" qualifies; "0.00" and "General" do not.
bool isDateFormat(std::string_view f) {
    bool date = false;
    for (const Token& t : tokenize(f)) {
        if (t.letter != 0)
            date = true;
        else if (t.text.find_first_of("0#?") != std::string::npos)
            return false;
    }
    return date;
}

// The whole days pick the date, and the rounded fraction picks the time of day.
std::string formatDateSerial(double serial, std::string_view numberFormat) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return "#######"; // what a spreadsheet shows for a date it cannot
    long long days = static_cast<long long>(std::floor(serial));
    long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
    // Rounding to the second can reach a full day. Serial 0.999999999 rounds to 86400 seconds and
    // becomes day 1 at 00:00:00.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Day 0 shows as 1900-01-00, and day 60 as the phantom 1900-02-29. Below 60 the day is moved
    // one later to undo the shift dateSerial made, so day 1 is 1900-01-01.
    Civil date{1900, 1, 0};
    if (days == 60)
        date = {1900, 2, 29};
    else if (days > 0)
        date = civilFromDays(kEpoch + days + (days < 60 ? 1 : 0));
    // Takes the same day count as the date, mod 7, counted from a Thursday, which is index 4 of
    // kWeekdays. The 11 is that 4 plus 7; the extra 7 makes a negative remainder positive before
    // the last mod.
    const long long weekday =
        ((kEpoch + days + (days < 60 ? 1 : 0)) % 7 + 11) % 7; // 1970-01-01 was a Thursday
    const std::vector<Token> tokens = tokenize(numberFormat);
    // A single AM/PM token anywhere switches every hour token to the 12-hour clock.
    bool twelveHour = false;
    for (const Token& t : tokens)
        twelveHour = twelveHour || t.letter == 'a';
    const long long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    std::string out;
    for (const Token& t : tokens) {
        switch (t.letter) {
            case 0:
                out += t.text;
                break;
            case 'y':
                // yy writes the last two digits (2005 gives "05"); any longer run writes all four.
                if (t.count <= 2)
                    appendNumber(out, date.year % 100, 2);
                else
                    appendNumber(out, date.year, 4);
                break;
            case 'm':
                // m and mm write the number, mmm the abbreviation, mmmm the full name, and five or
                // more only the first letter.
                if (t.count <= 2)
                    appendNumber(out, date.month, t.count);
                else if (t.count == 3)
                    out += std::string_view(kMonths[date.month - 1]).substr(0, 3);
                else if (t.count == 4)
                    out += kMonths[date.month - 1];
                else
                    out += kMonths[date.month - 1][0];
                break;
            // d and dd write the day number; ddd and longer runs name the weekday.
            case 'd':
                if (t.count <= 2)
                    appendNumber(out, date.day, t.count);
                else if (t.count == 3)
                    out += std::string_view(kWeekdays[weekday]).substr(0, 3);
                else
                    out += kWeekdays[weekday];
                break;
            case 'h':
                // On the 12-hour clock, hour 0 shows as 12 and hour 13 as 1. Runs longer than two
                // pad to two digits.
                appendNumber(out, twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour,
                             std::min<std::size_t>(t.count, 2));
                break;
            case 'n':
                appendNumber(out, minute, std::min<std::size_t>(t.count, 2));
                break;
            case 's':
                appendNumber(out, second, std::min<std::size_t>(t.count, 2));
                break;
            case 'a':
                // AM covers hours 0 to 11.
                out += hour < 12 ? "AM" : "PM";
                break;
            default:
                break;
        }
    }
    return out;
}

// Works run by run over the picture. Runs of d, M, y, h/H, m and s become number-format letters,
// capped at their longest form. Other letters, and characters a number format would read as code,
// are gathered and written in double quotes. Other punctuation is copied as it is. Examples:
// "dd.MM.yyyy" gives "dd.mm.yyyy", and "'Week' d" gives "\"Week\" d".
std::string numberFormatFromDatePicture(std::string_view picture) {
    std::string out, quoted;
    auto flushQuoted = [&] {
        if (!quoted.empty())
            out += '"' + quoted + '"';
        quoted.clear();
    };
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        std::size_t n = 1;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        // The text between apostrophes joins the quoted run. A double quote inside becomes an
        // apostrophe, because tokenize ends quoted text at the next double quote. An unclosed
        // apostrophe takes the rest of the picture.
        if (c == '\'') { // 'literal text'; '' is a quote
            const std::size_t end = picture.find('\'', i + 1);
            const std::size_t stop = end == std::string_view::npos ? picture.size() : end;
            for (char q : picture.substr(i + 1, stop - i - 1))
                quoted += q == '"' ? '\'' : q;
            i = stop == picture.size() ? stop : stop + 1;
            continue;
        }
        // This is checked before the letter switch, which would otherwise quote "am" and copy the
        // "/".
        if (picture.substr(i, 5) == "am/pm" || picture.substr(i, 5) == "AM/PM") {
            flushQuoted();
            out += "AM/PM";
            i += 5;
            continue;
        }
        std::string token;
        switch (c) {
            case 'd':
                token.assign(std::min<std::size_t>(n, 4), 'd');
                break;
            // Uppercase M is the month and lowercase m the minute. Both become m here, and
            // tokenize later tells them apart by a neighbouring h or s. H and h both become h, so
            // the 12-hour clock depends on an AM/PM marker alone.
            case 'M':
                token.assign(std::min<std::size_t>(n, 4), 'm');
                break;
            case 'y':
                // y and yy give yy; three or more give yyyy.
                token = n <= 2 ? "yy" : "yyyy";
                break;
            case 'H':
            case 'h':
                token.assign(std::min<std::size_t>(n, 2), 'h');
                break;
            case 'm':
                token.assign(std::min<std::size_t>(n, 2), 'm');
                break;
            case 's':
                token.assign(std::min<std::size_t>(n, 2), 's');
                break;
            default:
                break;
        }
        if (!token.empty()) {
            flushQuoted();
            out += token;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '"' || c == '\\' || c == '[' ||
                   c == '_' || c == '*' || c == '0' || c == '#' || c == '?' || c == '@' || c == ';') {
            // Copied bare, letters would become date tokens or literals, and these characters
            // would act as quotes, escapes, brackets, padding, digit placeholders, text or section
            // signs. Quoting keeps them shown as written.
            for (std::size_t k = 0; k < n; ++k)
                quoted += c == '"' ? '\'' : c;
        } else {
            flushQuoted();
            out.append(n, c);
        }
        i += n;
    }
    flushQuoted();
    return out;
}

} // namespace tabvance::office
