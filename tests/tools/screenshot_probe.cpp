// Opens a window of W x H pixels showing the scene at PATH as the program
// draws it, and once a few frames have been shown takes SHOTS screenshots
// with the program's screenshot action, then exits: 0 when every shot was
// written. For the end-to-end test of screenshots.
// Usage: brennic_screenshot_probe PATH W H [SHOTS]
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/draw.h"
#include "app/screenshot.h"
#include "sim/scene_file.h"

namespace {

std::unique_ptr<World> world;
int width = 0;
int height = 0;
int shots = 1;
int frames = 0;

void on_display()
{
    draw_field(*world);
    // The first frames may come before the window is mapped.
    if (++frames < 10) {
        glutSwapBuffers();
        return;
    }
    int failed = 0;
    for (int k = 0; k < shots; ++k)
        if (!screenshot_action(width, height)) ++failed;
    std::exit(failed == 0 ? 0 : 1);
}

void on_idle()
{
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s PATH W H [SHOTS]\n", argv[0]);
        return 2;
    }
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
    shots = argc == 5 ? std::atoi(argv[4]) : 1;
    world = std::make_unique<World>();
    std::string error;
    if (!load_scene(*world, argv[1], error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(width, height);
    glutCreateWindow("screenshot probe");
    glutDisplayFunc(on_display);
    glutIdleFunc(on_idle);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gluOrtho2D(0.0, world->settings.field_w + 1.0, 0.0, world->settings.field_h + 1.0);
    glutMainLoop();
    return 1;
}
