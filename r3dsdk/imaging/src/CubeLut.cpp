/*
 * Reads a text 3D LUT into memory and applies it to RGB pixels by tetrahedral interpolation.
 * readFile and the string overload both end in the stream parse, which cuts the input into lines,
 * feeds them to a Parser in order and calls finish once the input is used up. The first error
 * stops the reading and comes back as text, with no LUT. The parser's fields move into the CubeLut
 * only after finish has passed, so apply can count on a full table and a domain of positive width.
 */
#include "r3dimaging/CubeLut.h"

#include "Clamp.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace r3dimaging {

namespace {

// The shortest line an entry can take ("0 0 0") and its line break.
constexpr std::uint64_t kMinEntryBytes = 6;

// A line break is not listed because getline has already removed it; '\r' is, so that lines ending
// in CR LF parse like the others.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The line's words, up to a comment; at most `limit` (one more tells there
// were more).
std::size_t splitWords(std::string_view line, std::string_view* words, std::size_t limit)
{
    std::size_t count = 0, i = 0;
    // The test is <= so that one word past the limit is still counted, though not stored. The
    // result therefore stops at limit + 1, and a caller may not index words with it unchecked.
    while (i < line.size() && count <= limit) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        if (i == line.size() || line[i] == '#') {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i]) && line[i] != '#') {
            ++i;
        }
        if (count < limit) {
            words[count] = line.substr(start, i - start);
        }
        ++count;
    }
    return count;
}

// The whole word has to be a number: "0.5x" leaves ptr short of end and is refused. from_chars
// ignores the locale, so the decimal sign is a point everywhere. It takes no leading '+', which is
// why that is stripped first, but it does take "inf" and "nan", which the last test turns away.
bool readNumber(std::string_view word, float& out)
{
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

class Parser
{
  public:
    explicit Parser(std::uint64_t byteCount) : m_byteCount(byteCount) {}

    // False with m_error set when the line is not one of the subset.
    bool line(std::string_view text);
    // An overlong line does not reach line(), so it has to be counted here for the message to name
    // the right number.
    bool lineTooLong()
    {
        ++m_lineNumber;
        return fail("longer than " + std::to_string(CubeLut::kMaxLineBytes) + " bytes");
    }
    bool finish();

    std::string m_error;
    // 0 until LUT_3D_SIZE has been read; the order checks rely on that.
    int m_size = 0;
    std::string m_title;
    // The domain stays 0 to 1 in a channel unless DOMAIN_MIN or DOMAIN_MAX replaces it.
    std::array<float, 3> m_min{0, 0, 0}, m_max{1, 1, 1};
    std::vector<float> m_table;

  private:
    bool fail(const std::string& why)
    {
        m_error = "line " + std::to_string(m_lineNumber) + ": " + why;
        return false;
    }
    bool keyword(std::string_view name, std::string_view text, const std::string_view* words,
                 std::size_t count);
    bool triplet(const std::string_view* words, std::size_t count, std::array<float, 3>& out,
                 const char* what);

    // Size of the whole input as the caller gave it, used to refuse an impossible LUT_3D_SIZE.
    std::uint64_t m_byteCount;
    std::uint64_t m_lineNumber = 0;
    // Counts RGB triplets, not floats: m_table holds three times as many values.
    std::size_t m_entries = 0;
    bool m_seenTitle = false, m_seenMin = false, m_seenMax = false;
};

bool Parser::triplet(const std::string_view* words, std::size_t count, std::array<float, 3>& out,
                     const char* what)
{
    if (count != 3) {
        return fail(std::string(what) + " needs three numbers");
    }
    for (int c = 0; c < 3; ++c) {
        if (!readNumber(words[c], out[c])) {
            return fail(std::string(what) + ": '" + std::string(words[c]) +
                        "' is not a finite number");
        }
    }
    return true;
}

// Takes both the raw rest of the line and its split words, since a quoted title may hold spaces or
// a '#' that splitting would cut at.
bool Parser::keyword(std::string_view name, std::string_view text, const std::string_view* words,
                     std::size_t count)
{
    // Once the first entry is stored the header is closed, so size and domain cannot change under
    // the table.
    if (m_entries > 0) {
        return fail(std::string(name) + " after the first entry");
    }
    if (name == "TITLE") {
        if (m_seenTitle) {
            return fail("a second TITLE");
        }
        m_seenTitle = true;
        const std::size_t open = text.find('"');
        const std::size_t close = text.rfind('"');
        // With no quote both searches give npos, and with a single one both give the same place;
        // either way the first word, if there is one, becomes the title. Otherwise it is the text
        // between the outermost quotes.
        m_title = open != close ? std::string(text.substr(open + 1, close - open - 1))
                                : std::string(count > 0 ? words[0] : std::string_view());
        return true;
    }
    if (name == "LUT_3D_SIZE") {
        if (m_size != 0) {
            return fail("a second LUT_3D_SIZE");
        }
        int size = 0;
        const char* end = count == 1 ? words[0].data() + words[0].size() : nullptr;
        // A number too big for int leaves size at 0 although ptr reaches the end, so the lower
        // bound is what refuses it.
        if (count != 1 || std::from_chars(words[0].data(), end, size).ptr != end ||
            size < CubeLut::kMinSize || size > CubeLut::kMaxSize) {
            return fail("LUT_3D_SIZE must be a whole number from 2 to 256");
        }
        const std::uint64_t entries = std::uint64_t(size) * size * size;
        // Tested before the reserve, so that a short input cannot claim a huge table: size 256
        // would take 192 MiB of floats. The last entry may lack its line break, hence the - 1:
        // size 2 has 8 entries and needs at least 8 * 6 - 1 = 47 bytes.
        if (entries * kMinEntryBytes - 1 > m_byteCount) {
            return fail("LUT_3D_SIZE " + std::to_string(size) + " needs " +
                        std::to_string(entries) + " entries, more than the file can hold");
        }
        m_size = size;
        m_table.reserve(std::size_t(entries) * 3);
        return true;
    }
    if (name == "DOMAIN_MIN" || name == "DOMAIN_MAX") {
        bool& seen = name == "DOMAIN_MIN" ? m_seenMin : m_seenMax;
        if (seen) {
            return fail("a second " + std::string(name));
        }
        seen = true;
        return triplet(words, count, name == "DOMAIN_MIN" ? m_min : m_max,
                       name == "DOMAIN_MIN" ? "DOMAIN_MIN" : "DOMAIN_MAX");
    }
    if (name == "LUT_1D_SIZE") {
        return fail("LUT_1D_SIZE: a 1D LUT, not a creative 3D LUT");
    }
    return fail("unknown keyword '" + std::string(name) + "'");
}

bool Parser::line(std::string_view text)
{
    ++m_lineNumber;
    if (m_lineNumber == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3); // a UTF-8 byte order mark
    }
    std::string_view words[4];
    const std::size_t count = splitWords(text, words, 4);
    if (count == 0) {
        return true;
    }
    // Keywords are upper case; an entry starts with a number.
    const char first = words[0].front();
    if ((first >= 'A' && first <= 'Z') || first == '_') {
        const std::string_view name = words[0];
        // name is a view into text, so the pointer difference is its offset within the line.
        const std::string_view rest =
            text.substr(std::size_t(name.data() - text.data()) + name.size());
        std::string_view arguments[4];
        // A limit of 3 still reports a fourth argument as a count of 4, which triplet then
        // refuses.
        const std::size_t argumentCount = splitWords(rest, arguments, 3);
        return keyword(name, rest, arguments, argumentCount);
    }
    if (m_size == 0) {
        return fail("an entry before LUT_3D_SIZE");
    }
    // Refused before the insert, so the table does not outgrow the space reserved for it.
    if (m_entries == std::size_t(m_size) * m_size * m_size) {
        return fail("more entries than LUT_3D_SIZE " + std::to_string(m_size) + " holds");
    }
    std::array<float, 3> rgb;
    if (!triplet(words, count > 3 ? 4 : count, rgb, "an entry")) {
        return false;
    }
    m_table.insert(m_table.end(), rgb.begin(), rgb.end());
    ++m_entries;
    return true;
}

// Call it once, after the last line. The domain is checked here and not in keyword because its two
// bounds may come in either order.
bool Parser::finish()
{
    // What is missing at the end belongs to no line.
    if (m_size == 0) {
        m_error = "no LUT_3D_SIZE";
        return false;
    }
    const std::size_t needed = std::size_t(m_size) * m_size * m_size;
    if (m_entries != needed) {
        m_error = "the file ends after " + std::to_string(m_entries) + " of the " +
                  std::to_string(needed) + " entries of LUT_3D_SIZE " + std::to_string(m_size);
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        // apply divides by this difference, so equal bounds must not pass.
        if (!(m_max[c] > m_min[c])) {
            m_error = "DOMAIN_MAX must be above DOMAIN_MIN in every channel";
            return false;
        }
    }
    return true;
}

} // namespace

CubeLut::ReadResult CubeLut::parse(std::istream& in, std::uint64_t byteCount)
{
    ReadResult result;
    if (byteCount > kMaxFileBytes) {
        result.error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return result;
    }
    Parser parser(byteCount);
    // One byte more than a line may hold tells a longer line from one that fits.
    char buffer[kMaxLineBytes + 2];
    // getline also fails when the buffer fills up before a line break. The gcount test lets that
    // case into the loop to be reported, while a plain end of input, with nothing extracted, ends
    // it.
    while (in.getline(buffer, sizeof buffer) || in.gcount() > 0) {
        const bool fits = !in.fail() || in.eof();
        // gcount includes the line break if there was one, so the allowance is one byte larger
        // except at the end of the input.
        if (!fits || std::size_t(in.gcount()) > kMaxLineBytes + (in.eof() ? 0 : 1)) {
            parser.lineTooLong();
            result.error = parser.m_error;
            return result;
        }
        // The line's bytes, NULs included; the line break was counted too
        // unless the file ended first.
        const std::size_t length = std::size_t(in.gcount()) - (in.eof() ? 0 : 1);
        if (!parser.line(std::string_view(buffer, length))) {
            result.error = parser.m_error;
            return result;
        }
        if (in.eof()) {
            break;
        }
    }
    // Comes before finish, which would otherwise blame a read error on missing entries.
    if (in.bad()) {
        result.error = "cannot be read";
        return result;
    }
    if (!parser.finish()) {
        result.error = parser.m_error;
        return result;
    }
    std::unique_ptr<CubeLut> lut(new CubeLut());
    lut->m_size = parser.m_size;
    lut->m_title = std::move(parser.m_title);
    lut->m_domainMin = parser.m_min;
    lut->m_domainMax = parser.m_max;
    lut->m_table = std::move(parser.m_table);
    result.lut = std::move(lut);
    return result;
}

CubeLut::ReadResult CubeLut::parse(const std::string& text)
{
    std::istringstream in(text);
    return parse(in, text.size());
}

CubeLut::ReadResult CubeLut::readFile(const std::string& path)
{
    ReadResult result;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        result.error = path + ": no such file";
        return result;
    }
    // Directories and pipes are refused here; their st_size would not tell parse how many bytes to
    // expect.
    if (!S_ISREG(st.st_mode)) {
        result.error = path + ": not a regular file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = path + ": cannot be opened";
        return result;
    }
    result = parse(in, std::uint64_t(st.st_size));
    if (!result.lut) {
        result.error = path + ": " + result.error;
    }
    return result;
}

std::array<float, 3> CubeLut::entry(int r, int g, int b) const
{
    // Red runs fastest, then green, then blue. For size 33, entry (1, 2, 3) is number (3 * 33 + 2)
    // * 33 + 1 = 3334 and starts at float 10002. The indices are not checked: each must lie in 0
    // to m_size - 1.
    const float* e = m_table.data() + 3 * ((std::size_t(b) * m_size + g) * m_size + r);
    return {e[0], e[1], e[2]};
}

void CubeLut::apply(float* rgb, std::size_t pixels) const
{
    const int n = m_size;
    const float top = float(n - 1);
    float scale[3], lo[3];
    for (int c = 0; c < 3; ++c) {
        // Maps the domain onto grid positions 0 to n - 1: with size 33 and domain 0 to 1, an input
        // of 0.5 lands on 16.
        scale[c] = top / (m_domainMax[c] - m_domainMin[c]);
        lo[c] = m_domainMin[c];
    }
    // Strides of one step in red, green and blue, in floats.
    const std::size_t sr = 3, sg = 3 * std::size_t(n), sb = 3 * std::size_t(n) * n;
    const float* table = m_table.data();
    for (std::size_t p = 0; p < pixels; ++p) {
        float* px = rgb + 3 * p;
        float f[3];
        std::size_t base = 0;
        const std::size_t strides[3] = {sr, sg, sb};
        for (int c = 0; c < 3; ++c) {
            // Input outside the domain takes the value at its edge; nothing is extrapolated.
            const float t = clampBranchFree((px[c] - lo[c]) * scale[c], 0.0f, top);
            // The last cell takes the top edge: index n - 2, fraction 1.
            const int i = std::min(int(t), n - 2);
            f[c] = t - float(i);
            base += std::size_t(i) * strides[c];
        }
        // The tetrahedron holding the point: walk from the cell's first
        // corner to its last along the axes in the order of the fractions,
        // largest first; the weights are the differences of the fractions.
        const float fr = f[0], fg = f[1], fb = f[2];
        std::size_t first, second;
        float w0, w1, w2, w3;
        // The four weights sum to 1 in each branch. Fractions r 0.7, g 0.2, b 0.5 take the order
        // r, b, g with weights 0.3, 0.2, 0.3, 0.2. On a tie the corner between the two equal axes
        // gets weight 0, so it does not matter which branch takes it. Three equal fractions f
        // leave only the first and last corners, at 1 - f and f.
        if (fr > fg) {
            if (fg > fb) { // r, g, b
                first = sr, second = sr + sg, w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
            } else if (fr > fb) { // r, b, g
                first = sr, second = sr + sb, w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
            } else { // b, r, g
                first = sb, second = sb + sr, w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
            }
        } else {
            if (fb > fg) { // b, g, r
                first = sb, second = sb + sg, w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
            } else if (fb > fr) { // g, b, r
                first = sg, second = sg + sb, w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
            } else { // g, r, b
                first = sg, second = sg + sr, w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
            }
        }
        // No cell index exceeds n - 2, so the far corner one step up on all three axes is still
        // inside the table.
        const float* c0 = table + base;
        const float* c1 = c0 + first;
        const float* c2 = c0 + second;
        const float* c3 = c0 + sr + sg + sb;
        for (int c = 0; c < 3; ++c) {
            // Not clamped: a table with entries outside 0 to 1 passes such values on.
            px[c] = w0 * c0[c] + w1 * c1[c] + w2 * c2[c] + w3 * c3[c];
        }
    }
}

} // namespace r3dimaging
