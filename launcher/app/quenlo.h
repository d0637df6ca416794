// The launcher application: from the program's start to its first screen.
#pragma once

#include "controlprobe.h"

#include <wx/app.h>

#include <memory>

class Quenlo : public wxApp {
 public:
  bool OnInit() override;
  // The screens' run; a copy thread that never came back from the system does not keep the
  // program from ending.
  int OnRun() override;

 private:
  std::unique_ptr<ControlProbe> m_probe;
};
