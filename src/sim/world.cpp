/*
 * Sets a world up, draws its random numbers and keeps the grid's three records in step: each
 * cell's entry list, one filled bit per cell and the number of filled cells. world_init must come
 * first, since it sizes the tables that the grid functions index without a bounds check. Refiling
 * goes through grid_remove and then grid_insert, so the bits and the number follow by themselves.
 * check_world recounts everything from the cells and compares it with what was kept.
 */
#include <cmath>
#include <ctime>

#include "sim/world.h"

void world_init(World& world, const Settings& settings, unsigned seed)
{
    world.settings = settings;
    // The old particle and joint records stay in their arrays; a count of 0 is what puts them out
    // of use.
    world.particle_count = 0;
    world.joint_count = 0;
    world.random_state = seed;

    SpatialGrid& grid = world.grid;
    const GridGeometry geometry =
        grid_geometry(settings.field_w, settings.field_h, settings.max_radius);
    grid.cell_size = geometry.cell_size;
    grid.inv_cell_size = 1.0 / static_cast<double>(grid.cell_size);
    grid.grid_cols = geometry.cols;
    grid.grid_rows = geometry.rows;
    grid.cells.assign(static_cast<std::size_t>(geometry.table_cells), GridCell{});
    // Rounded up to whole 64-bit words: 64 cells take one word, 65 take two.
    grid.filled.assign((grid.cells.size() + 63) / 64, 0);
    grid.filled_cells = 0;
    world.vector_width = widest_vector_width();
    // Follows the grid's set-up because it is handed the grid, whose rows, columns and cells must
    // have their new sizes by then.
    collision_waves_init(world.waves, grid);
    joint_order_init(world.joint_order);
}

void world_init(World& world, const Settings& settings)
{
    // The clock is read in whole seconds, so two worlds set up within the same second draw the
    // same numbers.
    world_init(world, settings, static_cast<unsigned>(std::time(nullptr)));
}

int widest_vector_width()
{
#if defined(__SSE2__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 8 : 4;
#else
    return 4;
#endif
}

int random_draw(World& world)
{
    // 64-bit linear congruential generator; its top 15 bits are the draw.
    world.random_state = world.random_state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting 64 bits right by 49 leaves 15, hence 0 ... 32767; the unsigned product above wraps
    // modulo 2^64, which is the generator's modulus.
    return static_cast<int>(world.random_state >> 49);
}

namespace {

std::size_t cell_index(const World& world, int col, int row)
{
    // Columns lie end to end: with 4 rows, column 1 takes 5 ... 8 and column 2 starts at 9.
    // Widened before multiplying, so the product is not formed in int.
    return static_cast<std::size_t>(col) * world.grid.grid_rows + row;
}

}  // namespace

bool grid_insert(World& world, int col, int row, int i)
{
    const std::size_t c = cell_index(world, col, row);
    GridCell& cell = world.grid.cells[c];
    if (cell.count >= cell_capacity) return false;
    // Only the first entry changes the bit and the number of filled cells; later ones find the
    // cell marked already.
    if (cell.count == 0) {
        world.grid.filled[c / 64] |= std::uint64_t{1} << (c % 64);
        ++world.grid.filled_cells;
    }
    cell.entries[cell.count++] = i;
    return true;
}

// Leaves the entries alone: the caller supplies the first `count` of them and keeps count within
// cell_capacity.
void grid_set_count(World& world, int col, int row, int count)
{
    const std::size_t c = cell_index(world, col, row);
    world.grid.cells[c].count = count;
    std::uint64_t& word = world.grid.filled[c / 64];
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    const bool was_filled = (word & bit) != 0;
    if (count > 0)
        word |= bit;
    else
        word &= ~bit;
    // A difference of two truths: +1 when an empty cell fills, -1 when a filled one empties, 0
    // when nothing changes, so repeating a call does not count twice.
    world.grid.filled_cells += (count > 0) - was_filled;
}

// Particle i must be listed in this cell, because the count drops by one whether or not the search
// meets i.
void grid_remove(World& world, int col, int row, int i)
{
    const std::size_t c = cell_index(world, col, row);
    GridCell& cell = world.grid.cells[c];
    if (cell.count <= 0) return;
    if (cell.count == 1) {
        world.grid.filled[c / 64] &= ~(std::uint64_t{1} << (c % 64));
        --world.grid.filled_cells;
    }
    const int last = cell.count - 1;
    // Stops short of the last entry: if i is there, lowering the count is enough to drop it.
    for (int k = 0; k < last; ++k) {
        if (cell.entries[k] == i) {
            cell.entries[k] = cell.entries[last];
            break;
        }
    }
    cell.count = last;
}

void refile_particle(World& world, int i, Cell c)
{
    Particle& p = world.particles[i];
    const bool same_cell = c.col == p.cell_col && c.row == p.cell_row;
    // Tested before the removal, since a failed insert afterwards would leave the particle in no
    // cell. Its own cell may be full, as the removal frees the place it needs.
    if (!same_cell && grid_cell(world, c.col, c.row).count >= cell_capacity) return;
    // The order within a cell changes too: refiling 4 into its own cell 4, 7, 9 gives 9, 7 and
    // then 9, 7, 4.
    grid_remove(world, p.cell_col, p.cell_row, i);
    grid_insert(world, c.col, c.row, i);
    p.cell_col = c.col;
    p.cell_row = c.row;
}

std::string check_world(const World& world)
{
    const SpatialGrid& grid = world.grid;
    const int n = world.particle_count;
    // The checks run from the outside in: counts and table sizes are proved here before the loops
    // below use them as bounds.
    if (n < 0 || n > max_particles) return "particle_count " + std::to_string(n) + " out of range";
    if (world.joint_count < 0 || world.joint_count > max_joints)
        return "joint_count " + std::to_string(world.joint_count) + " out of range";
    if (grid.grid_cols < 1 || grid.grid_rows < 1) return "grid has no cells";
    if (grid.cells.size() !=
        static_cast<std::size_t>(grid.grid_cols + 1) * (grid.grid_rows + 1))
        return "cell table size does not match the grid";

    for (int i = 0; i < n; ++i) {
        const Particle& p = world.particles[i];
        for (const float v : {p.radius, p.mass, p.x, p.y, p.prev_x, p.prev_y})
            if (!std::isfinite(v))
                return "particle " + std::to_string(i) + " has a value that is not finite";
        // Whether the centre lies in that cell is not tested: refile_particle leaves a particle
        // under its former cell while the new one is full.
        if (p.cell_col < 1 || p.cell_col > grid.grid_cols || p.cell_row < 1 ||
            p.cell_row > grid.grid_rows)
            return "particle " + std::to_string(i) + " filed outside the grid";
    }

    // Real cells have indices grid_rows + 1 ... (grid_cols + 1) x grid_rows; the
    // indices before and after them belong to no cell and must stay empty.
    const std::size_t first_real = static_cast<std::size_t>(grid.grid_rows) + 1;
    // With 3 columns and 4 rows the table has 20 entries, of which 5 ... 16 are real cells; 0 ...
    // 4 and 17 ... 19 must be empty.
    const std::size_t last_real = static_cast<std::size_t>(grid.grid_cols + 1) * grid.grid_rows;
    for (std::size_t c = 0; c < grid.cells.size(); ++c)
        if ((c < first_real || c > last_real) && grid.cells[c].count != 0)
            return "cell table entry " + std::to_string(c) + " outside the grid is in use";

    std::vector<int> listed(n, 0);
    for (int col = 1; col <= grid.grid_cols; ++col) {
        for (int row = 1; row <= grid.grid_rows; ++row) {
            const GridCell& cell = grid_cell(world, col, row);
            // Named only on failure: this walk runs after every fuzzed operation.
            const auto where = [col, row] {
                return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ")";
            };
            if (cell.count < 0 || cell.count > cell_capacity)
                return where() + " count " + std::to_string(cell.count) + " out of range";
            for (int k = 0; k < cell.count; ++k) {
                const int i = cell.entries[k];
                // Must precede the next line, which uses i as an index into `listed`.
                if (i < 0 || i >= n) return where() + " lists unknown particle " + std::to_string(i);
                if (++listed[i] > 1) return "particle " + std::to_string(i) + " listed twice";
                const Particle& p = world.particles[i];
                if (p.cell_col != col || p.cell_row != row)
                    return "particle " + std::to_string(i) + " listed in " + where() +
                           " but filed under another cell";
            }
        }
    }
    // Duplicates were refused above, so passing this means each particle is listed exactly once.
    for (int i = 0; i < n; ++i)
        if (listed[i] == 0) return "particle " + std::to_string(i) + " is not in the grid";

    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& jt = world.joints[j];
        if (jt.a < 0 || jt.a >= n || jt.b < 0 || jt.b >= n)
            return "joint " + std::to_string(j) + " has an end outside the particle table";
        if (!std::isfinite(jt.rest_sq))
            return "joint " + std::to_string(j) + " has a rest length that is not finite";
    }
    if (grid.filled.size() != (grid.cells.size() + 63) / 64)
        return "filled-cell bits do not match the cell table";
    int marked = 0;
    for (std::size_t c = 0; c < grid.cells.size(); ++c) {
        // Cell 70, for instance, is bit 6 of word 1.
        const bool bit = (grid.filled[c / 64] >> (c % 64)) & 1;
        if (bit != (grid.cells[c].count > 0))
            return "cell table entry " + std::to_string(c) + " is " +
                   (bit ? "empty but marked filled" : "filled but not marked");
        marked += bit;
    }
    if (marked != grid.filled_cells)
        return "filled_cells " + std::to_string(grid.filled_cells) + " but " +
               std::to_string(marked) + " cells filled";

    return "";
}
