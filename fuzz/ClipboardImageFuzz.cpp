// libFuzzer entry: arbitrary bytes into one ClipboardImage input path, chosen at build time.
#include "ClipboardImage.h"

#include <cstddef>
#include <cstdint>

#ifndef TANDREL_FUZZ_KIND
#error "TANDREL_FUZZ_KIND must name the input path: 0 PNG, 1 TIFF, 2 JPEG, 3 pixel size"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // A deep copy, so reads past the end hit the fuzzer's own guarded allocation.
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    constexpr int kind = TANDREL_FUZZ_KIND;
    if constexpr (kind == 0) {
        ClipboardImage::normalize(data, std::nullopt, std::nullopt);
    } else if constexpr (kind == 1) {
        ClipboardImage::normalize(std::nullopt, data, std::nullopt);
    } else if constexpr (kind == 2) {
        ClipboardImage::normalize(std::nullopt, std::nullopt, data);
    } else {
        ClipboardImage::pixelSize(data);
    }
    return 0;
}
