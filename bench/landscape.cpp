// What the component count says about a planted instance at the optimum's size: the
// components of sets drawn with a given share of the planted labels, beside the sets
// that a drop-and-repair walk of that size reaches. Where the walk's sets, poor in
// planted labels, have fewer components than sets holding most of them, no move judged
// by the component count leads towards the optimum.
#include <algorithm>
#include <boost/program_options.hpp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/generator.h"
#include "search/search.h"

namespace po = boost::program_options;

namespace {

// samples, swaps and walkSeed are repeated as option defaults in main, which overwrite these;
// draws and tenure have no option, so the values here are the ones the walk uses.
struct Settings {
  mlst::PlantedOptions planted;
  int samples = 20;
  long long swaps = 300000;
  int draws = 8;
  int tenure = 10;
  std::uint64_t walkSeed = 1;
};

// Adds up 0/1 flags, so planted must hold exactly 1 for a planted label and have an entry for
// every label passed in. With planted {1, 0, 1}, the labels {0, 1} count 1.
int PlantedCount(const std::vector<int>& labels, const std::vector<char>& planted) {
  int count = 0;
  for (const int label : labels) count += planted[label];
  return count;
}

void Run(const Settings& settings) {
  mlst::GeneratedInstance generated;
  if (const auto problem = mlst::GeneratePlanted(settings.planted, generated)) throw std::runtime_error(*problem);
  const int V = generated.vertices;
  const int L = generated.labels;
  const int k = generated.optimum;
  mlst::EdgesByLabel edgesByLabel(L);
  for (const auto& edge : generated.edges) edgesByLabel[edge.label].push_back({edge.u, edge.v});
  std::vector<char> planted(L, 0);
  for (const int label : generated.treeLabels) planted[label] = 1;
  std::vector<int> tree = generated.treeLabels;
  std::vector<int> decoys;
  for (int label = 0; label < L; ++label) {
    if (!planted[label]) decoys.push_back(label);
  }
  std::printf("planted instance: %d vertices, %d labels of %d edges, optimum %d (seed %llu)\n", V, L,
              settings.planted.perLabel, k, static_cast<unsigned long long>(settings.planted.seed));

  // One stream feeds the random samples, then the greedy construction, then the walk. A different
  // number of samples therefore changes the walk as well, even with the same walkSeed.
  std::mt19937_64 engine(settings.walkSeed);
  mlst::IncrementalEvaluator evaluator(V, edgesByLabel);
  std::printf("sets of %d labels, %d drawn at random for each count of planted labels:\n", k, settings.samples);
  std::printf("planted labels | mean components\n");
  // The lower bound of 1 matters for k below 10, where k / 10 is 0 and the loop would not advance.
  // The last share need not be 0: k = 25 gives a step of 2 and the shares 25, 23, ..., 1.
  const int step = std::max(1, k / 10);
  for (int share = k; share >= 0; share -= step) {
    const int fromTree = std::min<int>(share, static_cast<int>(tree.size()));
    const int fromDecoys = k - fromTree;
    // The number of decoys needed only grows as the share falls, so once they run out no later
    // share could be filled either.
    if (fromDecoys > static_cast<int>(decoys.size())) break;  // too few decoys for such a set
    double components = 0.0;
    for (int sample = 0; sample < settings.samples; ++sample) {
      // Shuffling a whole pool and taking its front draws labels without repeats. The two pools
      // share no label, so the joined set has none twice and holds exactly k.
      std::shuffle(tree.begin(), tree.end(), engine);
      std::shuffle(decoys.begin(), decoys.end(), engine);
      std::vector<int> set(tree.begin(), tree.begin() + fromTree);
      set.insert(set.end(), decoys.begin(), decoys.begin() + fromDecoys);
      evaluator.Assign(set);
      components += evaluator.Components();
    }
    std::printf("%d | %.1f\n", fromTree, components / settings.samples);
  }

  // The search's own move at a fixed size: the drawn label with the fewest bridges goes,
  // the outside label that merges the most comes in, the dropped one tabu for a while.
  std::vector<int> start = mlst::ConstructGreedy(V, L, edgesByLabel, engine);
  // Cuts a greedy set longer than k to its first k labels. The min keeps resize from growing a
  // shorter one, which would pad it with zeros, that is, with copies of label 0.
  start.resize(std::min<std::size_t>(start.size(), static_cast<std::size_t>(k)));
  mlst::LabelSet set(L);
  // The set and the evaluator hold the same labels in two forms: the drop is drawn using both, the
  // repair is judged on the evaluator. Each swap below has to change both alike.
  set.Assign(start);
  evaluator.Assign(start);
  std::vector<long long> tabuUntil(L, 0);
  std::printf("drop-and-repair walk at %d labels from the greedy's first (%d draws, tabu %d, %lld swaps):\n", k,
              settings.draws, settings.tenure, settings.swaps);
  std::printf("swap | components | planted labels (each time the walk reaches fewer components)\n");
  int fewest = evaluator.Components();
  long long fewestAt = 0;
  int plantedAtFewest = PlantedCount(set.Members(), planted);
  std::printf("0 | %d | %d\n", fewest, plantedAtFewest);
  // The walk ends early once a single component is left, since the count cannot improve further.
  for (long long swap = 1; swap <= settings.swaps && fewest > 1; ++swap) {
    const int out = mlst::DrawDropCandidate(set, evaluator, settings.draws, tabuUntil, swap, engine);
    // A swap without a candidate still uses up its number, so the tabu times, which are counted in
    // swaps, go on running out.
    if (out < 0) continue;
    // The evaluator still holds the label to be dropped during this call; it is erased only once a
    // replacement has been found, so a failed repair leaves nothing to undo.
    const mlst::SwapMove move = mlst::BestRepairAfterDrop(evaluator, out, L, tabuUntil, swap, engine);
    if (move.in < 0) continue;
    // The move is made even if it raises the component count. That is why the lowest count, its
    // swap and its planted labels are kept apart from the current state.
    evaluator.Erase(out);
    evaluator.Insert(move.in);
    set.Erase(out);
    set.Insert(move.in);
    // Only the dropped label is marked, not the one that came in: dropped at swap 50 with a tenure
    // of 10, its entry becomes 60.
    tabuUntil[out] = swap + settings.tenure;
    if (evaluator.Components() < fewest) {
      fewest = evaluator.Components();
      fewestAt = swap;
      plantedAtFewest = PlantedCount(set.Members(), planted);
      std::printf("%lld | %d | %d\n", swap, fewest, plantedAtFewest);
    }
  }
  std::printf("walk: fewest components %d at swap %lld, holding %d of the %d planted labels\n", fewest, fewestAt,
              plantedAtFewest, k);
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings settings;
  unsigned long long seed = 1;
  po::options_description options("Options");
  options.add_options()("help", "print this help")("vertices", po::value(&settings.planted.vertices)->required(),
                                                   "planted: number of vertices")(
      "labels", po::value(&settings.planted.labels)->required(), "planted: number of labels")(
      "per-label", po::value(&settings.planted.perLabel)->required(), "planted: edges of every label")(
      "seed", po::value(&seed)->default_value(1), "the instance's seed, as mlst-generate's")(
      "samples", po::value(&settings.samples)->default_value(20), "random sets for each count of planted labels")(
      "swaps", po::value(&settings.swaps)->default_value(300000), "swaps of the walk")(
      "walk-seed", po::value(&settings.walkSeed)->default_value(1), "seed of the draws and the walk");
  try {
    po::variables_map values;
    po::store(po::parse_command_line(argc, argv, options), values);
    // Help is answered before notify, because notify throws when a required option is missing, and
    // --help alone has to work.
    if (values.count("help")) {
      std::printf("Usage: mlst_landscape --vertices N --labels L --per-label B [--seed S] [--samples K] "
                  "[--swaps N] [--walk-seed S]\n");
      return 0;
    }
    po::notify(values);
    // The option is stored in the local variable by notify, so the copy into the settings has to
    // come after it.
    settings.planted.seed = seed;
    // Run divides each sum of components by this number.
    if (settings.samples < 1) throw std::runtime_error("--samples must be at least 1");
    if (settings.swaps < 0) throw std::runtime_error("--swaps must not be negative");
    Run(settings);
  } catch (const std::exception& error) {
    std::printf("mlst_landscape: %s\n", error.what());
    return 1;
  }
  return 0;
}
