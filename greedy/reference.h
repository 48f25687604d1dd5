// The greedy loop in its first-built form, kept as the reference that tests and the
// benchmark compare RunGreedy with: every trial adds the candidate's edges to a
// Boost.Graph label graph, counts its components and removes them again.
#pragma once

#include <boost/graph/adjacency_list.hpp>
#include <random>
#include <vector>

#include "greedy/greedy.h"
#include "core/instance.h"

namespace mlst {

// Vertices and incidence sequences in arrays, all edges in one list; parallel edges and
// self-loops are stored like any other edge.
using LabelGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

// A graph with n vertices and no edges (none for n <= 0).
LabelGraph CreateEmptyGraph(int n);

// Adds one edge per listed pair of `label`, growing the vertex set when an endpoint lies
// beyond it.
void GraphAddEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel);

// Takes out exactly the edges that the preceding GraphAddEdgesByLabel of `label` put in.
void GraphRemoveEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel);

// Number of connected components over every vertex of the graph (0 without vertices).
int ConnectedComponents(const LabelGraph& graph, int n);

// The greedy loop by trials on the label graph. Gives the same labels in the same order
// as RunGreedy.
std::vector<int> RunGreedyByTrials(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                   std::uniform_real_distribution<double>& distribution);

}  // namespace mlst
