/* The fake camera's picture: 75% colour bars over the top two thirds (white,
 * yellow, cyan, green, magenta, red, blue from left to right) and a dark
 * bottom third in which a white block steps to the right frame by frame, so
 * that an upside-down or mirrored picture, and a picture that stopped
 * changing, can be told from the right one.
 *
 * Frames come in kFramePhases steps of the block. A picture object renders
 * each step once, on first use, and copies it out after that: a camera's
 * frames cost the fake a copy, not a JPEG encoding per frame. */
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { kFramePhases = 16 };

struct fake_picture;

/* fourcc is V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG; NULL if the size is
 * unusable or memory runs out. */
struct fake_picture* fake_picture_new(uint32_t fourcc, uint32_t width, uint32_t height);
void fake_picture_free(struct fake_picture* picture);

/* Writes frame `number`'s picture into `out` (at most `room` bytes) and
 * returns its length; 0 if it does not fit. */
size_t fake_picture_frame(struct fake_picture* picture, uint64_t number, uint8_t* out, size_t room);

/* The bytes a frame of this format may take (the V4L2 sizeimage). */
size_t fake_picture_size_image(uint32_t fourcc, uint32_t width, uint32_t height);
