// JPEG decoding through libjpeg. libjpeg reports fatal errors by calling an
// error_exit function that must not return; ours throws a private exception
// that the decoder catches, so a corrupt or hostile file is only a failed
// decode. Warnings (recoverable corruption) also end the decode. Images over
// kMaxImageSide on either side are refused from the header, before any pixel
// memory is taken.

#include "render/image.h"

#include <cstdio>
#include <jpeglib.h>

namespace {

struct JpegFailure {};

void ErrorExit(j_common_ptr) {
    throw JpegFailure{};
}

void EmitMessage(j_common_ptr info, int level) {
    if (level < 0) throw JpegFailure{}; // a warning: the data is corrupt
}

void OutputMessage(j_common_ptr) {}

bool DecodeInto(jpeg_decompress_struct& info, const uint8_t* data, size_t size, RgbaImage& out) {
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return false;
    out.width = info.output_width;
    out.height = info.output_height;
    out.pixels.assign(size_t(out.width) * out.height * 4, 255);
    std::vector<uint8_t> row(size_t(out.width) * 3);
    while (info.output_scanline < info.output_height) {
        uint8_t* rgb = row.data();
        size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, &rgb, 1) != 1) return false;
        uint8_t* dst = &out.pixels[y * out.width * 4];
        for (uint32_t x = 0; x < out.width; ++x) {
            dst[x * 4] = rgb[x * 3];
            dst[x * 4 + 1] = rgb[x * 3 + 1];
            dst[x * 4 + 2] = rgb[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out) {
    out = RgbaImage{};
    if (!data || size == 0) return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = ErrorExit;
    errors.emit_message = EmitMessage;
    errors.output_message = OutputMessage;
    bool ok = false;
    try {
        jpeg_create_decompress(&info);
        ok = DecodeInto(info, data, size, out);
    } catch (const JpegFailure&) {
        ok = false;
    }
    jpeg_destroy_decompress(&info);
    if (!ok) out = RgbaImage{};
    return ok;
}
