// Greedy covering: add, one at a time, the label that leaves the fewest components.
#pragma once

#include <boost/graph/adjacency_list.hpp>
#include <cstdint>
#include <list>
#include <random>
#include <utility>
#include <vector>

#include "shared/instance.h"

// Vertices and incidence sequences in arrays, all edges in one list; parallel edges and
// self-loops are stored like any other edge.
using LabelGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

using CandidateList = std::list<int>;
// (position of a candidate label, component count with that label's edges added)
using TrialRecord = std::pair<CandidateList::iterator, int>;

// A graph with n vertices and no edges (none for n <= 0).
LabelGraph CreateEmptyGraph(int n);

// The candidate labels 0..L-1 in ascending order.
CandidateList CreateLabelList(int L);

// Adds one edge per listed pair of `label`, growing the vertex set when an endpoint lies
// beyond it.
void GraphAddEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel);

// Takes out exactly the edges that the preceding GraphAddEdgesByLabel of `label` put in.
void GraphRemoveEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel);

// Number of connected components over every vertex of the graph (0 without vertices).
int ConnectedComponents(const LabelGraph& graph, int n);

// Orders trial records by ascending component count.
bool sortbysec(const TrialRecord& a, const TrialRecord& b);

// Sorts the trials and picks one of those with the smallest count using one draw.
// `trials` must not be empty: the loop stops before its candidates run out.
CandidateList::iterator SelectBestLabel(std::vector<TrialRecord>& trials, std::mt19937_64& engine,
                                        std::uniform_real_distribution<double>& distribution);

// Whether the edges of the labels 0..L-1 together connect the V vertices.
bool LabelsConnectAllVertices(int V, int L, const EdgesByLabel& edgesByLabel);

// What RunGreedy allocates, in bytes, for V vertices, L labels and `edges` edges in all:
// per label its copy of the edge list, its candidate node, its trial record and room for
// it among the ties; per vertex the two union-finds; per edge its copy.
std::uint64_t GreedyBytes(int V, int L, std::uint64_t edges);

// Runs the greedy loop; returns the labels in order of choice. Each trial's count is the
// current count minus the merges that the candidate's edges make among the current
// components, so no graph is rebuilt or searched per trial.
std::vector<int> RunGreedy(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                           std::uniform_real_distribution<double>& distribution);

// The same loop in its first-built form: every trial adds the candidate's edges to the
// label graph, counts its components and removes them again. Gives the same labels in
// the same order as RunGreedy; kept as its reference.
std::vector<int> RunGreedyByTrials(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                           std::uniform_real_distribution<double>& distribution);
