# The resources of reverie_style_tests: the controls configuration byte for
# byte, PNG palette images of the stated sizes and depths, and the shader
# pack's size. Run with -DDIR=<programs/ui/reverie_style_tests>.
set(failures "")

file(READ ${DIR}/vyrbriskcontrols2.conf conf)
set(expected "[Controls]\nStyle=Reverie\n\n[Reverie]\nFont\\PixelSize=80\n")
if(NOT conf STREQUAL expected)
    list(APPEND failures "vyrbriskcontrols2.conf differs from the configuration text")
endif()
file(SIZE ${DIR}/vyrbriskcontrols2.conf size)
if(NOT size EQUAL 54)
    list(APPEND failures "vyrbriskcontrols2.conf has ${size} bytes, not 54")
endif()

# file, width, height, bit depth; colour type 3 (palette) for all.
foreach(row
        "control-assets/button-background.9.png;46;34;2"
        "test-assets/button-background-1.png;44;32;1"
        "test-assets/button-background-2.png;44;32;1")
    list(GET row 0 file)
    list(GET row 1 width)
    list(GET row 2 height)
    list(GET row 3 depth)
    # Signature (8 bytes), IHDR length and type (8), width, height (4 each),
    # depth and colour type (1 each).
    file(READ ${DIR}/${file} head LIMIT 26 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 24 8 type)
    string(SUBSTRING "${head}" 32 8 wHex)
    string(SUBSTRING "${head}" 40 8 hHex)
    string(SUBSTRING "${head}" 48 2 dHex)
    string(SUBSTRING "${head}" 50 2 cHex)
    math(EXPR wValue "0x${wHex}")
    math(EXPR hValue "0x${hHex}")
    math(EXPR dValue "0x${dHex}")
    math(EXPR cValue "0x${cHex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT type STREQUAL "49484452")
        list(APPEND failures "${file} is not a PNG file")
    elseif(NOT wValue EQUAL width OR NOT hValue EQUAL height OR NOT dValue EQUAL depth
           OR NOT cValue EQUAL 3)
        list(APPEND failures "${file}: ${wValue}x${hValue}, depth ${dValue}, colour type ${cValue}")
    endif()
endforeach()

file(SIZE ${DIR}/test-assets/wobble.frag.vsb size)
if(NOT size EQUAL 1709)
    list(APPEND failures "wobble.frag.vsb has ${size} bytes, not 1709")
endif()

if(failures)
    string(REPLACE ";" "\n" text "${failures}")
    message(FATAL_ERROR "${text}")
endif()
