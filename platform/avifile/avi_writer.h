// Our RIFF AVI writer for one video stream, with OpenDML segments for files
// past 1 GiB.
//
// The file is valid at every moment. Right after it is created it holds no
// stream. Once the stream's format is known it holds the headers and the
// first segment, whose movi list starts with an empty standard index that
// the super index already points at. Every frame is appended, entered in
// that index, and then the RIFF and movi sizes and the frame counts of avih,
// strh, dmlh and the super index are patched in place. So a process killed
// at any point leaves headers and indexes that count the whole frames on
// disk, give or take the one being written. idx1, for AVI 1.0 readers, is
// written when the first RIFF is closed.
//
// The writer says nothing itself: a failed write is kept (Failure) for
// whoever runs the writer to say, once, on its own terms (queued_writer.h).
#pragma once

#include "platform/avifile/avi_headers.h"
#include "platform/avifile/avi_indexes.h"
#include "platform/avifile/riff_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AviWriter {
public:
    // Creates the file (or empties it, an earlier recording in it kept aside
    // first: recording_file.h) and writes a file with no stream,
    // every write through `write`. Null when the file cannot be opened or
    // written; `result` says why, and so does a line on stderr.
    static std::unique_ptr<AviWriter> Create(const char* path, std::uint64_t segmentLimit, AviWriteFunction write,
        HRESULT* result);

    // The first failed write of this recording: the system's error and the
    // whole frames the file keeps.
    struct Failure {
        int error = 0;
        std::uint32_t frames = 0;
    };

    // Lays out the headers for `stream`; only before the first frame.
    HRESULT Start(const AviStreamDescription& stream);
    HRESULT WriteFrame(const void* data, std::uint32_t size, bool keyFrame);
    // Writes idx1 if the first RIFF is still open and the final sizes, then
    // closes the file. Done as far as the disk allows, also after a failed
    // write.
    void Finish();

    std::uint32_t Frames() const { return totalFrames_; }
    const std::string& FullPath() const { return fullPath_; }
    // The open file, for asking its file system; -1 once finished.
    int Descriptor() const { return file_.Descriptor(); }
    // The failure not yet taken, once: a later failure of the same recording
    // (the closing indexes on a full disk) is the same failure.
    std::optional<Failure> TakeFailure();

private:
    struct Segment {
        std::uint64_t riff = 0; // the "RIFF" code
        std::uint64_t movi = 0; // the "LIST" of its movi list
        std::uint64_t index = 0; // its ix00 chunk
        std::uint32_t frames = 0;
    };

    bool NeedsNewSegment(std::uint32_t frameSize) const;
    bool OpenSegment(std::uint64_t riff, std::uint64_t movi);
    bool AppendSegment();
    bool CloseFirstRiff();
    bool IndexFrame(const AviIndexEntry& entry);
    bool PatchSizes();
    bool PatchCounts();
    HRESULT Fail(const char* what);
    void NoteFailure(int error);

    RiffFile file_;
    std::string fullPath_; // as said in the lines about this file
    AviHeaderLayout layout_;
    std::uint64_t segmentLimit_ = 0;
    std::uint32_t indexCapacity_ = 0;
    Segment current_;
    std::uint32_t segments_ = 0;
    std::uint32_t totalFrames_ = 0;
    std::uint32_t firstRiffFrames_ = 0;
    std::vector<AviIndexEntry> firstRiffEntries_; // for idx1
    bool started_ = false;
    bool firstRiffClosed_ = false; // idx1 written: the first RIFF's sizes are final
    bool broken_ = false;
    bool finished_ = false;
    bool failureNoted_ = false;
    std::optional<Failure> failure_;
};
