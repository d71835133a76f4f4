// The stb code the web build uses, compiled once: the desktop links Debian's libstb, which has it built.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
