// Reads the launcher's probe file (see launcher/app/controlprobe.h) into controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProbedControl {
  int depth = 0;
  std::string kind;
  int id = 0;
  std::string label;  // unescaped
  int x = 0, y = 0, width = 0, height = 0;
  bool enabled = false;
  bool focus = false;

  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};

// The controls of the probe text, in order; lines that do not parse are skipped.
std::vector<ProbedControl> ParseProbe(const std::string& text);
// The probe file's controls; empty when the file is missing.
std::vector<ProbedControl> ReadProbe(const std::string& path);
// The first control of that kind (and id, unless id is -2).
std::optional<ProbedControl> FindControl(const std::vector<ProbedControl>& controls,
                                         const std::string& kind, int id = -2);
