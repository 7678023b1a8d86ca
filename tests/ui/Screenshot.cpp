/*
 * Turns a PPM capture of a screen rectangle into a PNG file. The capture is accepted only if its
 * size matches the P6 header built for the area, then each RGB triple is copied into a juce::Image
 * and written with JUCE's PNG writer.
 */
#include "Screenshot.h"

namespace uitest
{

bool saveScreenshot (ScreenArea area, const juce::File& file)
{
    const auto ppm = captureScreenPpm (area);
    const auto header = juce::String ("P6\n") + juce::String (area.width) + " " + juce::String (area.height) + "\n255\n";

    // For a 640 by 880 area the header "P6\n640 880\n255\n" has 15 characters, so exactly 15 +
    // 1,689,600 bytes are required.
    if (ppm.size() != (size_t) (header.length() + area.width * area.height * 3))
        return false;

    juce::Image image (juce::Image::RGB, area.width, area.height, false);
    const auto* pixels = reinterpret_cast<const juce::uint8*> (ppm.data() + header.length());

    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x, pixels += 3)
            image.setPixelAt (x, y, juce::Colour (pixels[0], pixels[1], pixels[2]));

    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file writes after its old contents, so the old file is
    // removed first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace uitest
