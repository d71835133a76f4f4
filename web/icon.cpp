// brick_icon: paints the home-screen icons of the web app with the game's own picture code (the first
// building on its sky tile, as the level bar shows it) and writes them as PNG into the given folder.
#include <cstdio>
#include <string>

#include <stb_image_write.h>

#include "content/art/pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brick_icon <folder>\n");
        return 2;
    }
    for (int size : {192, 512}) {
        const content::Image icon = content::StagePicture(1, size);
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        if (!stbi_write_png(path.c_str(), icon.width, icon.height, 4, icon.rgba.data(), icon.width * 4)) {
            std::fprintf(stderr, "brick_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
