// Running a program as a user would, for end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zanread_test {

struct ProgramResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments and this process's environment, changed by
// environment (a value of nullopt removes the variable). Standard input is
// empty; standard output and error are captured.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::optional<std::string>>& environment = {});

// The last line of text, without its newline.
std::string lastLine(const std::string& text);

} // namespace zanread_test
