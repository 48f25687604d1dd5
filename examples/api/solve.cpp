// Solves an instance file with the three solvers of the mlst library and checks each
// answer: solve INSTANCE
#include <mlst/mlst.h>

#include <iostream>

int main(int argc, char** argv) {
  // Misuse ends with status 2, apart from the 1 that a bad instance file or a failed check gives,
  // so a calling script can tell them apart.
  if (argc != 2) {
    std::cout << "usage: solve INSTANCE" << std::endl;
    return 2;
  }
  try {
    const mlst::Instance instance = mlst::Instance::FromFile(argv[1]);
    std::cout << "vertices " << instance.Vertices() << ", labels " << instance.Labels() << std::endl;

    mlst::GreedyOptions greedyOptions;
    greedyOptions.seed = 1;
    const mlst::Result greedy = mlst::Greedy(instance, greedyOptions);
    std::cout << "greedy: " << greedy.size << " labels" << std::endl;

    mlst::SearchOptions searchOptions;
    searchOptions.t = 5.0;
    searchOptions.iterations = 100000;
    searchOptions.seed = 1;
    // The callback captures nothing, so it depends on no local of main. Its lines are indented to
    // set them apart from the summary line printed once Search has returned.
    searchOptions.onImprovement = [](const mlst::Progress& progress) {
      std::cout << "  search found " << progress.size << " labels at iteration " << progress.iteration << std::endl;
    };
    const mlst::Result search = mlst::Search(instance, searchOptions);
    std::cout << "search: " << search.size << " labels" << std::endl;

    mlst::ExactOptions exactOptions;
    exactOptions.t = 30.0;
    exactOptions.init = search.labels;  // the search's set as the first incumbent
    const mlst::ExactResult exact = mlst::Exact(instance, exactOptions);
    std::cout << "exact: " << exact.size << " labels, lower bound " << exact.bound
              << (exact.proven ? " (optimal)" : "") << std::endl;

    // Pointers avoid copying the results. The cast is needed because a braced list must have one
    // element type, and &exact points to an ExactResult.
    for (const mlst::Result* result : {&greedy, &search, static_cast<const mlst::Result*>(&exact)}) {
      // Each answer is checked by counting components again from its labels; exactly 1 means that
      // they connect the instance.
      if (mlst::Components(instance, result->labels) != 1) {
        std::cout << "a set does not connect the instance" << std::endl;
        return 1;
      }
    }
    std::cout << "labels:";
    for (const int label : exact.labels) std::cout << ' ' << label;
    std::cout << std::endl;
  } catch (const mlst::InputError& error) {
    std::cout << error.what() << std::endl;
    return 1;
  }
  return 0;
}
