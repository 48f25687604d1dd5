"""mlst-batch: planning, running and collecting grids of solver runs."""
