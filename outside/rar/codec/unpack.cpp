// Dispatch by unpack version.
#include "outside/rar/codec/unpack.h"

#include <string>

#include "outside/rar/codec/unpack15.h"
#include "outside/rar/codec/unpack20.h"
#include "outside/rar/codec/unpack29.h"

namespace kx::rar::codec {

// Routes a file to the decoder for its unpack version and passes the solid flag, size limit, input
// and output straight through. A decoder is made on the first file that needs it and then kept,
// because a solid file continues the window and model left in that same object.
Unpacker::Unpacker() = default;
Unpacker::~Unpacker() = default;

CodecResult Unpacker::Unpack(unsigned version, bool solid, uint64_t unpSize, CodecInput& in,
                             CodecOutput& out) {
    if (version == 29 || version == 36) {
        if (!v29_)
            v29_ = std::make_unique<Unpack29>();
        return v29_->Unpack(solid, unpSize, in, out);
    }
    // RAR 2.6 changed the archive, not the coding.
    if (version == 20 || version == 26) {
        if (!v20_)
            v20_ = std::make_unique<Unpack20>();
        return v20_->Unpack(solid, unpSize, in, out);
    }
    // RAR 1.3 files inside RAR 1.5 archives use the same coding.
    if (version == 13 || version == 15) {
        if (!v15_)
            v15_ = std::make_unique<Unpack15>();
        return v15_->Unpack(solid, unpSize, in, out);
    }
    // Reached for unknown versions too, so this tells a newer format apart from a number that has
    // no decoder.
    if (version >= 50)
        return {CodecStatus::Unsupported,
                "RAR 5.0 coding (unpack version " + std::to_string(version) + ")"};
    return {CodecStatus::Unsupported, "unpack version " + std::to_string(version)};
}

}  // namespace kx::rar::codec
