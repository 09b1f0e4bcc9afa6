#!/usr/bin/env bash
echo "The benchmarks come with the update run."
