#include "quorv_reporting/quorv_report.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>

namespace quorv_reporting::quorv_report {

using nlohmann::ordered_json;

namespace {

// A finite double in the shortest decimal form that reads back to the same
// value. The digits come from the standard library's shortest conversion;
// they are laid out as "%g" would with up to 15 integer digits: plain
// notation from 0.0001 below 1e15, with ".0" after a whole number, and
// exponent notation with at least two exponent digits outside that range
// (1e-07, 1e+21).
void append_double(std::string& out, double value) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific);
    std::string_view text(buffer.data(), static_cast<size_t>(end - buffer.data()));
    if (ec != std::errc() || text.empty()) {
        out += "null";
        return;
    }
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    // text is d[.ddd]e<sign><exponent>
    const size_t e = text.find('e');
    std::string digits(text.substr(0, e));
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the decimal point
    }
    std::string_view exponent_text = text.substr(e + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (digits == "0") {
        out += "0.0";
        return;
    }
    constexpr int kMinPoint = -4;  // 0.0001 is still plain, 0.00001 is not
    constexpr int kMaxPoint = 15;  // 15 integer digits are plain, 16 are not
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // where the decimal point falls among the digits
    if (k <= n && n <= kMaxPoint) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= kMaxPoint) {
        out.append(digits, 0, static_cast<size_t>(n));
        out += '.';
        out.append(digits, static_cast<size_t>(n));
    } else if (kMinPoint < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits.front();
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
}

// The compact JSON text of `j`: the library's own text for everything but
// doubles, which are written by `append_double`.
void write_compact(const ordered_json& j, std::string& out) {
    switch (j.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) {
                    out += ',';
                }
                first = false;
                out += ordered_json(it.key()).dump();
                out += ':';
                write_compact(it.value(), out);
            }
            out += '}';
            break;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : j) {
                if (!first) {
                    out += ',';
                }
                first = false;
                write_compact(element, out);
            }
            out += ']';
            break;
        }
        case nlohmann::json::value_t::number_float: {
            const double value = j.get<double>();
            if (std::isfinite(value)) {
                append_double(out, value);
            } else {
                out += "null";
            }
            break;
        }
        default:
            out += j.dump();
            break;
    }
}

}  // namespace

std::string format_report_date(ReportDate date) {
    using namespace std::chrono;
    auto day = floor<days>(date);
    year_month_day ymd{day};
    hh_mm_ss<nanoseconds> time{date - day};
    int y = static_cast<int>(ymd.year());
    std::string out;
    if (y < 0 || y > 9999) {
        out = fmt::format("{:+05}", y);
    } else {
        out = fmt::format("{:04}", y);
    }
    out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
    auto n = static_cast<uint32_t>(time.subseconds().count());
    if (n == 0) {
        // whole second: no fraction
    } else if (n % 1'000'000 == 0) {
        out += fmt::format(".{:03}", n / 1'000'000);
    } else if (n % 1'000 == 0) {
        out += fmt::format(".{:06}", n / 1'000);
    } else {
        out += fmt::format(".{:09}", n);
    }
    out += 'Z';
    return out;
}

void to_json(ordered_json& j, const ReportDateText& v) {
    j = format_report_date(v.date);
}

void to_json(ordered_json& j, const ReportContents& v) {
    j = ordered_json::object();
    if (const auto* r = v.tava()) {
        j["Tava"] = quorv_sysinfo::json_fields(*r);
    } else {
        j["TavaError"] = quorv_sysinfo::json_fields(*v.tava_error());
    }
}

[[nodiscard]] std::expected<std::vector<uint8_t>, JsonError> to_json_bytes(const Report& report) {
    try {
        ordered_json j = quorv_sysinfo::json_fields(report);
        std::string text;
        write_compact(j, text);
        return std::vector<uint8_t>(text.begin(), text.end());
    } catch (const std::exception& e) {
        return std::unexpected(JsonError(e.what()));
    }
}

}  // namespace quorv_reporting::quorv_report
