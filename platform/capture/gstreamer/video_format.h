// The modes a source offers, and which of them a connection opens for the
// frame size it delivers.
#pragma once

#include "platform/capture/frame_size.h"
#include "platform/capture/gstreamer/gst_refs.h"

#include <string>
#include <vector>

namespace capture {
// The structures of a source's caps that the pipeline can take: raw video
// (the converter reads every raw format), MJPEG (decoded here), or another
// compressed format for which a decoder is installed. Kept in the source's order.
CapsRef UsableSourceCaps(const GstCaps* sourceCaps);

// The frame sizes a source offers, smallest first: its own sizes, or the
// common sizes within its ranges when it scales freely. Only sizes of
// structures the pipeline can take.
std::vector<FrameSize> OfferedFrameSizes(const GstCaps* sourceCaps);

// The one mode to open: the size nearest `size` at or above it (else the
// largest below it), at the requested rate where that size offers it (else
// its rate nearest the request), raw before compressed. Fixed caps, or null
// when the source says nothing usable (ANY, empty): the source then chooses.
CapsRef ChooseSourceMode(const GstCaps* sourceCaps, FrameSize size, unsigned microSecPerFrame);

// The element that turns a chosen mode into raw video: empty for raw video,
// and for MJPEG (decoded at the sink), "decodebin" for other compressed
// formats.
std::string DecoderFor(const GstCaps* mode);

// Whether a mode's frames reach the sink as the camera makes them, to be
// made into the DIB there (see dib_frame.h), with no decoder, scaler or
// converter between: raw YUY2, I420, Y42B, Y444 or NV12, and MJPEG. Every
// other mode, and no mode (the source chooses), is made BGR at the delivered
// size by GStreamer's converter first.
bool ConvertedHere(const GstCaps* mode);

// The capsfilter's caps after GStreamer's converter: BGR at this size. The
// rate is the source's, fixed by the chosen mode.
CapsRef DeliveredCaps(FrameSize size);
} // namespace capture
