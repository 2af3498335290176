/*
 * Compresses a packed RGB image held in memory to a JPEG file with libjpeg, one row per call, and
 * reports a wrong buffer size, a failed open or a failed close as false.
 */
#include "jpeg_writer.h"

#include "platform/files.h"

#include <cstdio>
#include <jpeglib.h>

bool WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
               int quality) {
    // Tested before the file is opened, so a mismatch leaves the disk untouched. A 256 x 128
    // picture needs exactly 98304 bytes.
    if (rgb.size() != size_t(width) * size_t(height) * 3) return false;
    FILE* f = platform::OpenFile(path, "wb");
    if (!f) return false;

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Set before jpeg_create_compress, which already reports through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(cinfo.next_scanline) * size_t(width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(f) == 0;
}
