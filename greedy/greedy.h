// Greedy covering: add, one at a time, the label that leaves the fewest components.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <random>
#include <utility>
#include <vector>

#include "core/instance.h"

namespace mlst {

using CandidateList = std::list<int>;
// (position of a candidate label, component count with that label's edges added)
using TrialRecord = std::pair<CandidateList::iterator, int>;

// The candidate labels 0..L-1 in ascending order.
CandidateList CreateLabelList(int L);

// Orders trial records by ascending component count.
bool sortbysec(const TrialRecord& a, const TrialRecord& b);

// Sorts the trials and picks one of those with the smallest count using one draw.
// `trials` must not be empty (std::invalid_argument): the loop stops before its
// candidates run out.
CandidateList::iterator SelectBestLabel(std::vector<TrialRecord>& trials, std::mt19937_64& engine,
                                        std::uniform_real_distribution<double>& distribution);

// Whether the edges of the labels 0..L-1 together connect the V vertices.
bool LabelsConnectAllVertices(int V, int L, const EdgesByLabel& edgesByLabel);

// What RunGreedy allocates, in bytes, for V vertices, L labels and `edges` edges in all:
// per label its two copies of the edge list, its candidate node, its trial record and room for
// it among the ties; per vertex the two union-finds; per edge its two copies.
std::uint64_t GreedyBytes(int V, int L, std::uint64_t edges);

// Runs the greedy loop; returns the labels in order of choice. Each trial's count is the
// current count minus the merges that the candidate's edges make among the current
// components, so no graph is rebuilt or searched per trial. RunGreedyByTrials in
// greedy/reference.h is the straightforward loop it is checked against.
std::vector<int> RunGreedy(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                           std::uniform_real_distribution<double>& distribution);

// RunGreedy that asks `stop` before each choice and, once it says yes, returns the labels
// chosen so far, which then need not connect the vertices.
std::vector<int> RunGreedyUntil(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                std::uniform_real_distribution<double>& distribution,
                                const std::function<bool()>& stop);

}  // namespace mlst
