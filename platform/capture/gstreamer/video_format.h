// The modes a source offers, and which of them a connection opens for the
// frame size it delivers.
#pragma once

#include "platform/capture/frame_size.h"
#include "platform/capture/gstreamer/gst_refs.h"

#include <string>
#include <vector>

namespace capture {
// The structures of a source's caps that the pipeline can take: raw video
// (the converter reads every raw format), or a compressed format for which a
// decoder is installed. Kept in the source's order.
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
// "jpegdec" for MJPEG, "decodebin" for other compressed formats.
std::string DecoderFor(const GstCaps* mode);

// Whether a mode's frames can reach the sink as the camera (or the JPEG
// decoder) makes them, to be converted into the DIB on the UI thread (see
// dib_frame.h). The connection does not ask for that yet: a stop must first
// be shown never to wait on camera buffers the sink holds. Such modes are
// raw YUY2, I420, Y42B, Y444 or NV12, MJPEG (whose decoder makes planar
// YUV), or no mode at all (the source chooses, one of those if it can).
// Every other mode is made BGR by GStreamer's converter.
bool ConvertedHere(const GstCaps* mode);

// The capsfilter's caps at the end of the pipeline: BGR at this size; first,
// for a mode converted here, the direct formats at any size (the converter
// and the scaler then pass the frames through). The rate is the source's,
// fixed by the chosen mode.
CapsRef DeliveredCaps(FrameSize size, bool convertedHere = false);
} // namespace capture
