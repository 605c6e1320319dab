// libFuzzer entry: arbitrary bytes as the history file, through both readers. Where simdjson
// accepts the document the two must give the same entries, unless an object repeats a member
// name (simdjson reads the first, Qt the last).
#include "HistoryFileReader.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

bool repeatsAMemberName(simdjson::dom::element element)
{
    if (element.is_array()) {
        for (simdjson::dom::element child : simdjson::dom::array(element)) {
            if (repeatsAMemberName(child))
                return true;
        }
        return false;
    }
    if (!element.is_object())
        return false;
    std::set<std::string_view> names;
    for (simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
        if (!names.insert(member.key).second || repeatsAMemberName(member.value))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // A deep copy, so reads past the end hit the fuzzer's own guarded allocation.
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    bool refused = false;
    const auto fast = HistoryFileReader::decodeFast(data, &refused);
    const auto qt = HistoryFileReader::decodeWithQt(data);
    if (refused)
        return 0;
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(data.constData(), size_t(data.size())).get(document) != simdjson::SUCCESS)
        std::abort(); // decodeFast parsed these bytes
    if (!repeatsAMemberName(document) && fast != qt) {
        std::fprintf(stderr, "readers disagree: simdjson %s, Qt %s\n",
                     fast ? "read the file" : "refused the file",
                     qt ? "read the file" : "refused the file");
        std::abort();
    }
    return 0;
}
