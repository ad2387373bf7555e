/*
 * Draws a moving test picture and serves it as YUYV or JPEG bytes. fake_picture_frame turns a
 * frame number into a phase; on that phase's first use render_phase draws it as RGB and converts
 * it, and later frames copy the cached result. The cache has no lock, so calls on one picture must
 * not overlap.
 */
#include "fake_picture.h"

#include <linux/videodev2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

struct fake_picture {
    uint32_t fourcc;
    uint32_t width;
    uint32_t height;
    uint8_t* phase[kFramePhases]; /* rendered on first use */
    /* Meaningful only where the phase pointer is set: for YUYV it is written before the allocation
       is checked. */
    size_t length[kFramePhases];
};

static const uint8_t kBars[7][3] = {
    { 191, 191, 191 }, { 191, 191, 0 }, { 0, 191, 191 }, { 0, 191, 0 },
    { 191, 0, 191 },   { 191, 0, 0 },   { 0, 0, 191 },
};

/* The picture of step `phase` as RGB, row 0 at the top. */
static void render_rgb(uint8_t* rgb, uint32_t width, uint32_t height, int phase)
{
    /* At 640x480 the bars fill rows 0-319 and the block rows 360-419, 40 pixels wide, reaching
       columns 600-639 in phase 15. Below 16 pixels of width the block is 1 wide, and phases from
       `width` on show none. */
    const uint32_t barsEnd = height * 2 / 3;
    const uint32_t blockTop = height * 3 / 4, blockBottom = height * 7 / 8;
    const uint32_t blockWidth = width / kFramePhases ? width / kFramePhases : 1;
    const uint32_t blockLeft = (uint32_t)phase * blockWidth;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = rgb + ((size_t)y * width + x) * 3;
            if (y < barsEnd) {
                /* x stays below width, so the index stays within 0-6; at width 640, column 91 is
                   the last of bar 0 (637 / 640) and 92 the first of bar 1. */
                memcpy(p, kBars[(size_t)x * 7 / width], 3);
            } else {
                int block = y >= blockTop && y < blockBottom && x >= blockLeft && x < blockLeft + blockWidth;
                memset(p, block ? 235 : 16, 3);
            }
        }
    }
}

/* BT.601, limited range, as a UVC camera's YUYV is. */
static uint8_t luma(const uint8_t* p)
{
    /* The weights add up to 220, so black gives 16 and full white 235; the 128 rounds to nearest. */
    return (uint8_t)(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
}

static uint8_t chroma_u(const uint8_t* p)
{
    /* The weights add up to 0, so any grey gives 128. The sum can be negative and relies on an
       arithmetic right shift: the yellow bar gives -84 + 128 = 44. */
    return (uint8_t)(((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) >> 8) + 128);
}

static uint8_t chroma_v(const uint8_t* p)
{
    return (uint8_t)(((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) >> 8) + 128);
}

static void rgb_to_yuyv(const uint8_t* rgb, uint8_t* out, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            /* Two pixels share one U and V, both taken from the left one, not averaged.
               fake_picture_new admits even widths only, so no last column is left over. */
            const uint8_t* a = rgb + ((size_t)y * width + x) * 3;
            const uint8_t* b = a + 3;
            uint8_t* o = out + ((size_t)y * width + x) * 2;
            o[0] = luma(a);
            o[1] = chroma_u(a);
            o[2] = luma(b);
            o[3] = chroma_v(a);
        }
}

static int rgb_to_jpeg(const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t** out, size_t* length)
{
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr error;
    unsigned long size = 0;
    unsigned char* data = NULL;
    /* The standard handler exits the process on a fatal libjpeg error, so the calls below need no
       checks of their own. */
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    /* Starting from NULL and 0 makes libjpeg allocate and grow the buffer itself; data and size
       are final only after jpeg_finish_compress. */
    jpeg_mem_dest(&c, &data, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = (JSAMPROW)(rgb + (size_t)c.next_scanline * width * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    *out = data;
    *length = size;
    return data != NULL;
}

size_t fake_picture_size_image(uint32_t fourcc, uint32_t width, uint32_t height)
{
    (void)fourcc; /* YUYV takes 2 bytes a pixel; a JPEG of these bars far fewer */
    return (size_t)width * height * 2;
}

struct fake_picture* fake_picture_new(uint32_t fourcc, uint32_t width, uint32_t height)
{
    /* Even width because YUYV stores pixels in pairs. The 8192 limit keeps the largest RGB buffer
       at 201326592 bytes and lets the frame size fit 32 bits. */
    if (width < 2 || height < 2 || width > 8192 || height > 8192 || width % 2)
        return NULL;
    if (fourcc != V4L2_PIX_FMT_YUYV && fourcc != V4L2_PIX_FMT_MJPEG)
        return NULL;
    /* Zeroed, since a null phase pointer is what marks a step as not yet rendered. */
    struct fake_picture* picture = calloc(1, sizeof *picture);
    if (!picture)
        return NULL;
    picture->fourcc = fourcc;
    picture->width = width;
    picture->height = height;
    return picture;
}

void fake_picture_free(struct fake_picture* picture)
{
    if (!picture)
        return;
    for (int i = 0; i < kFramePhases; ++i)
        free(picture->phase[i]);
    free(picture);
}

static int render_phase(struct fake_picture* picture, int phase)
{
    const uint32_t w = picture->width, h = picture->height;
    uint8_t* rgb = malloc((size_t)w * h * 3);
    if (!rgb)
        return 0;
    render_rgb(rgb, w, h, phase);
    int ok;
    if (picture->fourcc == V4L2_PIX_FMT_YUYV) {
        picture->length[phase] = (size_t)w * h * 2;
        picture->phase[phase] = malloc(picture->length[phase]);
        ok = picture->phase[phase] != NULL;
        if (ok)
            rgb_to_yuyv(rgb, picture->phase[phase], w, h);
    } else {
        /* libjpeg allocates the output with malloc, so free() releases it */
        ok = rgb_to_jpeg(rgb, w, h, &picture->phase[phase], &picture->length[phase]);
    }
    free(rgb);
    return ok;
}

size_t fake_picture_frame(struct fake_picture* picture, uint64_t number, uint8_t* out, size_t room)
{
    /* The picture repeats every 16 frames: frame 17 shows phase 1 again. */
    const int phase = (int)(number % kFramePhases);
    /* Running out of memory also returns 0; a YUYV phase then stays null and is tried again on its
       next use. */
    if (!picture->phase[phase] && !render_phase(picture, phase))
        return 0;
    /* Checked before copying, so `out` never gets part of a frame. The rendered phase stays cached
       for a later call with more room. */
    if (picture->length[phase] > room)
        return 0;
    memcpy(out, picture->phase[phase], picture->length[phase]);
    return picture->length[phase];
}
