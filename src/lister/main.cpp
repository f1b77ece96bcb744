#include <string>
#include <vector>

#include "lister/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return rostram::RunProgram(arguments);
}
