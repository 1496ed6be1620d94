// The table that make bench prints and its JSON twin.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rozbench {

enum class Goal
{
    AtMost,
    AtLeast,
    None, // recorded, no target
};

struct Side
{
    std::string what;   // benchmark or command
    double seconds = 0; // median per iteration
};

struct Figure
{
    std::string name;
    std::optional<double> value; // empty: not measured, note says why
    Goal goal = Goal::None;
    double target = 0;
    std::optional<Side> a, b;
    std::string note;

    bool met() const;
};

// figure, value, target, whether it is met, the pair's two times, note.
void printTable(std::ostream& out, const std::vector<Figure>& figures, unsigned cores);

// {"figure": value, ...} with null for a figure not measured, and "cores".
void writeJson(const std::string& path, const std::vector<Figure>& figures, unsigned cores);

std::string formatSeconds(double seconds);

} // namespace rozbench
