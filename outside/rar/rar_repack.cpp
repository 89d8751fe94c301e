// Repacking the entries of a solid group after a change: the old archive's data unpacked on
// one thread streams into the new archive's packer on the other.
#include "outside/rar/rar_repack.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "outside/rar/rar_list.h"

namespace kx::rar {
namespace {

// Unpacked bytes on their way from the unpacking thread to the packer: the unpacker waits
// while it is full, the packer while it is empty. Nothing touches the disk, so encrypted
// entries never lie unencrypted anywhere.
class Pipe : public ByteSink, public ByteReader {
  public:
    bool Write(const uint8_t* data, std::size_t count) override {
        std::unique_lock lock(mutex_);
        while (count > 0) {
            changed_.wait(lock, [&] { return abandoned_ || used_ < buffer_.size(); });
            if (abandoned_)
                return false;
            const std::size_t at = (head_ + used_) % buffer_.size();
            const std::size_t n = std::min({count, buffer_.size() - used_, buffer_.size() - at});
            std::copy(data, data + n, buffer_.begin() + static_cast<std::ptrdiff_t>(at));
            used_ += n;
            data += n;
            count -= n;
            changed_.notify_all();
        }
        return true;
    }

    long Read(uint8_t* out, std::size_t count) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || used_ > 0; });
        if (used_ == 0)
            return failed_ ? -1 : 0;
        const std::size_t n =
            std::min({count, used_, buffer_.size() - head_, static_cast<std::size_t>(1) << 30});
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(head_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(head_ + n), out);
        head_ = (head_ + n) % buffer_.size();
        used_ -= n;
        changed_.notify_all();
        return static_cast<long>(n);
    }

    // The unpacker is done; the packer reads what is left, then the end (or an error).
    void Close(bool ok) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        failed_ = !ok;
        changed_.notify_all();
    }

    // The packer is done (or gave up): the unpacker's writes fail from now on.
    void Abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Bytes buffer_ = Bytes(1 << 20);
    std::size_t head_ = 0;
    std::size_t used_ = 0;
    bool closed_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
};

// The packer's input, ended as an error when the user asks to stop.
class StoppableReader : public ByteReader {
  public:
    StoppableReader(ByteReader& in, const std::function<bool()>& stop) : in_(in), stop_(stop) {}
    long Read(uint8_t* out, std::size_t count) override {
        return stop_ && stop_() ? -1 : in_.Read(out, count);
    }

  private:
    ByteReader& in_;
    const std::function<bool()>& stop_;
};

// The solid groups (as the index of their first packed entry) of every packed entry.
std::vector<std::size_t> GroupStarts(const ArchiveInfo& info) {
    std::vector<std::size_t> start(info.items.size(), SIZE_MAX);
    std::size_t current = SIZE_MAX;
    bool firstPacked = true;
    for (std::size_t i = 0; i < info.items.size(); ++i) {
        const FileHeader& h = info.items[i].header;
        if (!IsPacked(h))
            continue;
        if (!ContinuesSolidState(h, info.main.flags, firstPacked) || current == SIZE_MAX)
            current = i;
        firstPacked = false;
        start[i] = current;
    }
    return start;
}

}  // namespace

RepackRefusal CheckRepack(const ArchiveInfo& info, const SolidChanges& plan, bool havePassword) {
    const std::vector<std::size_t> start = GroupStarts(info);
    std::vector<bool> affected(info.items.size(), false);
    for (std::size_t i = 0; i < plan.recode.size(); ++i) {
        if (plan.recode[i])
            affected[start[i]] = true;
    }
    for (std::size_t i = 0; i < info.items.size(); ++i) {
        const ArchiveItem& item = info.items[i];
        if (start[i] == SIZE_MAX || !affected[start[i]])
            continue;
        const std::string name = Printable(item.name);
        const FileHeader& h = item.header;
        if (h.IsEncrypted() && h.unpVer < 29) {
            return {RarStatus::OldEncryption,
                    "The solid group of the change holds " + name +
                        ", encrypted with a cipher older than AES: the files after the change "
                        "cannot be unpacked to be packed anew"};
        }
        if (h.IsEncrypted() && !havePassword) {
            return {RarStatus::Encrypted,
                    "The solid group of the change holds the encrypted " + name +
                        ": give the password with -p to unpack the files after the change and "
                        "pack them anew"};
        }
        if (plan.recode[i] && (h.flags & FileFlag::OldComment)) {
            return {RarStatus::Unsupported,
                    name +
                        " would have to be packed anew, but its header holds a RAR 2.x "
                        "comment that would be lost"};
        }
    }
    return {};
}

ArchivePacking PackingOf(const ArchiveInfo& info) {
    ArchivePacking packing{0, 0};
    for (const ArchiveItem& item : info.items) {
        const FileHeader& h = item.header;
        if (!IsPacked(h) || h.method < MethodStored + 1 || h.method > MethodBest)
            continue;
        packing.level = std::max(packing.level, h.method - MethodStored);
        const unsigned field = (h.flags & FileFlag::DictionaryMask) >> 5;
        packing.dictionaryKb = std::max<uint32_t>(packing.dictionaryKb, 64u << field);
    }
    if (packing.level == 0)
        return {};
    packing.dictionaryKb = std::min<uint32_t>(packing.dictionaryKb, DefaultDictionaryKb);
    return packing;
}

SolidRepacker::SolidRepacker(ArchiveReader& old, ArchiveWriter& writer, ArchiveSink& out)
    : old_(old),
      writer_(writer),
      out_(out),
      packing_(old.GetPassword() ? old.GetPassword()->Clone() : nullptr) {}

RarStatus SolidRepacker::Feed(const ArchiveItem& item) {
    return old_.Test(item);
}

RarStatus SolidRepacker::Repack(const ArchiveItem& item) {
    written_.push_back(out_.Position());
    Pipe pipe;
    RarStatus unpacked = RarStatus::Ok;
    RarStatus packed = RarStatus::Ok;
    {
        std::jthread unpacker([&] {
            unpacked = old_.Extract(item, pipe);
            pipe.Close(unpacked == RarStatus::Ok);
        });
        // However the packer ends, the unpacker stops waiting for it before it is joined.
        struct Abandon {
            Pipe& pipe;
            ~Abandon() { pipe.Abandon(); }
        } abandon{pipe};
        StoppableReader input(pipe, stop_);
        packed = writer_.AddRepacked(item.header, input,
                                     item.header.IsEncrypted() ? packing_.get() : nullptr);
    }
    // The unpacker stops with a write error once the packer has given up; otherwise the old
    // data's own failure says more than the packer's end of input.
    if (packed != RarStatus::Ok && unpacked == RarStatus::IoError)
        return packed;
    if (unpacked != RarStatus::Ok)
        return unpacked;
    if (packed != RarStatus::Ok)
        return packed;
    return writer_.CopyBlocks(old_.Source(), item.block.End(), item.groupEnd);
}

RarStatus SolidRepacker::Verify(const std::filesystem::path& path) const {
    HostFileSource source(OpenHostRead(path));
    if (!source.IsOpen())
        return RarStatus::IoError;
    ArchiveReader reader(source);
    reader.SetPassword(packing_.get());
    if (RarStatus status = reader.Open(); status != RarStatus::Ok)
        return status;
    if (reader.Info().damage != RarStatus::Ok)
        return reader.Info().damage;
    std::size_t found = 0;
    for (const ArchiveItem& item : reader.Info().items) {
        if (!std::binary_search(written_.begin(), written_.end(), item.block.offset))
            continue;
        ++found;
        if (RarStatus status = reader.Test(item); status != RarStatus::Ok)
            return status;
    }
    return found == written_.size() ? RarStatus::Ok : RarStatus::BadHeader;
}

}  // namespace kx::rar
