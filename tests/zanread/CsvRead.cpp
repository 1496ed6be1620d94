/*
 * Splits CSV text into records in one pass, with a single index that moves forward over the text.
 * Each turn of the outer loop reads one field, quoted or not, and what follows it decides whether
 * the record goes on or ends. Empty text gives no records.
 */
#include "CsvRead.h"

#include <stdexcept>

namespace zanread_test {

CsvRecords parseCsv(const std::string& text)
{
    CsvRecords records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    const auto fail = [&](const char* why) {
        throw std::runtime_error(std::string("CSV: ") + why + " at byte " + std::to_string(i));
    };
    while (i < text.size()) {
        field.clear();
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    fail("an unterminated quoted field");
                }
                if (text[i] == '"') {
                    // Two quotes in a row are one quote of the field's text. A quote followed by
                    // anything else closes the field.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n') {
                    fail("a quote or line feed in an unquoted field");
                }
                field += text[i++];
            }
        }
        record.push_back(field);
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        // This also catches text after a closing quote. At the end of the text, compare sees an
        // empty piece and reports a difference.
        if (text.compare(i, 2, "\r\n") != 0) {
            fail("a record that does not end in CRLF");
        }
        i += 2;
        records.push_back(record);
        record.clear();
    }
    return records;
}

} // namespace zanread_test
