#include "app/draw.h"

#include <GL/glut.h>

#include "app/octagon.h"

void draw_octagon(float cx, float cy, float r)
{
    float xy[octagon_vertex_count][2];
    octagon_vertices(cx, cy, r, xy);
    glBegin(GL_LINE_LOOP);
    for (const auto& v : xy) glVertex2f(v[0], v[1]);
    glEnd();
}

void render_world(const World& world)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        if (p.moving)
            glColor3f(0.0f, 1.0f, 0.0f);
        else
            glColor3f(1.0f, 0.0f, 0.0f);
        draw_octagon(p.x, p.y, p.radius);
    }
    // Joints last, so they lie on top; the block is issued also when empty.
    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (int j = 0; j < world.joint_count; ++j) {
        const Particle& a = world.particles[world.joints[j].a];
        const Particle& b = world.particles[world.joints[j].b];
        glVertex2f(a.x, a.y);
        glVertex2f(b.x, b.y);
    }
    glEnd();
}

void draw_world(const World& world)
{
    render_world(world);
    glutSwapBuffers();
}
