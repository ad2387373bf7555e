// The header of an AVI file, from the RIFF start to the (empty) movi list,
// with the offsets of the fields that change while the file grows.
#pragma once

#include "platform/avi_file_service.h"

#include <cstdint>
#include <vector>

struct AviStreamDescription {
    AVISTREAMINFOA info;
    std::vector<std::uint8_t> format; // BITMAPINFOHEADER and any colour entries
};

struct AviHeaderLayout {
    std::vector<std::uint8_t> bytes;
    // Absolute offsets of fields patched in place.
    std::uint64_t avihFlags = 0;
    std::uint64_t avihTotalFrames = 0;
    std::uint64_t strhLength = 0;
    std::uint64_t indxEntriesInUse = 0;
    std::uint64_t indxFirstEntry = 0;
    std::uint64_t dmlhTotalFrames = 0;
    std::uint64_t moviList = 0; // the "LIST" of the movi list
};

namespace avi {
// With a stream: hdrl { avih, strl { strh, strf, indx }, odml { dmlh } } and
// an empty movi. Without one: hdrl { avih } and an empty movi, a file with no
// stream that players open as such.
AviHeaderLayout BuildAviHeaders(const AviStreamDescription* stream);
} // namespace avi
