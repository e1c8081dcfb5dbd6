#include "app/draw.h"

#include <GL/glut.h>

#include <algorithm>

#include "app/octagon.h"

namespace {

// Draws what `shown` lets through; drawing everything, it compiles to the
// plain loops.
template <class Shown>
void draw_shown(const World& world, const Shown& shown)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        if (!shown.particle(p)) continue;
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
        if (!shown.joint(a, b)) continue;
        glVertex2f(a.x, a.y);
        glVertex2f(b.x, b.y);
    }
    glEnd();
}

struct Everything {
    bool particle(const Particle&) const { return true; }
    bool joint(const Particle&, const Particle&) const { return true; }
};

// What reaches into a rectangle: an outline lies within its radius of the
// centre, a joint within the box of its ends.
struct Within {
    FieldRect r;
    bool particle(const Particle& p) const
    {
        return p.x + p.radius >= r.x0 && p.x - p.radius <= r.x1 && p.y + p.radius >= r.y0 &&
               p.y - p.radius <= r.y1;
    }
    bool joint(const Particle& a, const Particle& b) const
    {
        return std::max(a.x, b.x) >= r.x0 && std::min(a.x, b.x) <= r.x1 &&
               std::max(a.y, b.y) >= r.y0 && std::min(a.y, b.y) <= r.y1;
    }
};

}  // namespace

void draw_octagon(float cx, float cy, float r)
{
    float xy[octagon_vertex_count][2];
    octagon_vertices(cx, cy, r, xy);
    glBegin(GL_LINE_LOOP);
    for (const auto& v : xy) glVertex2f(v[0], v[1]);
    glEnd();
}

void draw_field(const World& world)
{
    draw_shown(world, Everything{});
}

void draw_field_within(const World& world, const FieldRect& visible)
{
    draw_shown(world, Within{visible});
}

void draw_join_mark(const World& world, int mark)
{
    if (mark < 0 || mark >= world.particle_count) return;
    const Particle& p = world.particles[mark];
    // Two rings half a unit apart, clear of the particle's own outline.
    glColor3f(1.0f, 1.0f, 0.0f);
    draw_octagon(p.x, p.y, p.radius + 0.6f);
    draw_octagon(p.x, p.y, p.radius + 1.1f);
}

void draw_world(const World& world)
{
    draw_field(world);
    glutSwapBuffers();
}
