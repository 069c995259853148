#pragma once

// VFont: a font request as a value: the pixel size a text is asked to be
// drawn with. Nothing here loads or measures a font (there is no font system
// without a display); the value only travels, compares and prints. Copies
// are independent; any thread may use its own.
//
//     VFont font;
//     font.setPixelSize(42);
//     VVariant v = VVariant::fromValue(font);   // v.value<VFont>().pixelSize() == 42

class VDebug;

class VFont
{
public:
    // A default font asks for 12 pixels.
    VFont() = default;

    int pixelSize() const { return m_pixelSize; }
    // Sizes below 1 are no size and are ignored.
    void setPixelSize(int pixelSize);

    friend bool operator==(const VFont &, const VFont &) = default;

private:
    int m_pixelSize = 12;
};

// "VFont(42 px)"
VDebug operator<<(VDebug debug, const VFont &font);
