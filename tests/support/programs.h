// The three search programs for the end-to-end tests: their paths, their help texts as
// users see them, and the options of a short seeded run.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace program_texts {

// Has to stand before the option texts below, which read it through Caption while they are being
// initialized.
inline const std::string kStars(68, '*');

// The first row of stars is followed by a blank and the second is not; both belong to the printed
// text and matter when outputs are compared exactly.
inline std::string Caption(const std::string& title) {
  return "\n" + kStars + " \n" + title + "\n" + kStars + "\nAllowed options:\n";
}

inline const std::string kRuvoOptions =
    Caption("* RUVO package for minimum label spanning tree               * ") +
    "  --help                produce help message\n"
    "  --graph arg           input graph instance file\n"
    "  --seed arg            random number generator seed (default is none)\n"
    "  --outpath arg         output file (optional)\n";

// The description of --N wraps: its first line ends in a blank, and the rest continues under the
// description column, 24 characters in.
inline const std::string kDornikOptions =
    Caption("* Cross-Entropy package for minimum label spanning tree (Dornik)   * ") +
    "  --help                produce help message\n"
    "  --graph arg           input graph instance file\n"
    "  --N arg               cross-entropy budget ( default is 10* (number of \n"
    "                        labels) )\n"
    "  --t arg               time limit in seconds\n"
    "  --rho arg             cross-entropy rarity parameter (default is 0.05)\n"
    "  --alpha arg           cross-entropy smoothing (default is 0.7)\n"
    "  --seed arg            random number generator seed (default is none)\n"
    "  --outpath arg         output file (optional)\n";

inline const std::string kPalvoOptions =
    Caption("* PALVO package for minimum label spanning tree                    * ") +
    "  --help                produce help message\n"
    "  --graph arg           input graph instance file\n"
    "  --t arg               time limit in seconds\n"
    "  --seed arg            random number generator seed (default is none)\n"
    "  --outpath arg         output file (optional)\n";

// What a test needs to start one program and check its messages, so that a test can loop over all
// three alike.
struct Program {
  const char* name;
  std::string path;
  std::string options;  // the options description as printed
  std::string usage;
  // Kept as separate words, ready to be appended to an argument list without a shell.
  std::vector<std::string> shortRun;  // options besides --graph for a short seeded run
};

// The three path macros are not defined in this header, so whatever includes it must be compiled
// with them. The first entry has no --t because its options offer no time limit; the other two
// stop after 0.05 seconds.
inline const std::vector<Program>& Programs() {
  static const std::vector<Program> programs{
      {"Ruvo", RUVO_PATH, kRuvoOptions,
       " (Usage example: Ruvo --graph <path to grpah> --seed <seed> --outpath <outpath for external output "
       "analysis>)\n",
       {"--seed", "1"}},
      {"Dornik", DORNIK_PATH, kDornikOptions,
       " (Usage example: Dornik --graph <path to grpah> --N 1000 --t <time limit> --rho 0.1 --alpha 0.7)\n",
       {"--seed", "1", "--t", "0.05"}},
      {"PALVO", PALVO_PATH, kPalvoOptions,
       " (Usage example: PALVO --graph <path to grpah> --t <time limit> --seed <seed> --outpath <outpath for "
       "external output analysis>)\n",
       {"--seed", "1", "--t", "0.05"}},
  };
  return programs;
}

// The match is exact, including case: "PALVO" is found, "Palvo" throws. The reference stays valid
// until the program ends.
inline const Program& Get(const std::string& name) {
  for (const Program& program : Programs()) {
    if (name == program.name) return program;
  }
  throw std::runtime_error("no program " + name);
}

}  // namespace program_texts
