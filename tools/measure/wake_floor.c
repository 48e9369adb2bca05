/* Wakes at absolute deadlines 31 ms apart, as the game's loop does between
 * frames, and prints the median and 99th percentile of the intervals between
 * its wake-ups: what the machine's scheduling alone makes of the game's
 * pacing, measured beside it.
 *   wake_floor COUNT */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 0;
  if (n < 2) {
    fprintf(stderr, "usage: wake_floor COUNT (at least 2)\n");
    return 2;
  }
  double* intervals = malloc(sizeof(double) * (size_t)n);
  if (!intervals) {
    fprintf(stderr, "wake_floor: not enough memory for %d intervals\n", n);
    return 1;
  }
  struct timespec deadline, woke, last;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  last = deadline;
  for (int i = 0; i < n; ++i) {
    deadline.tv_nsec += 31000000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_nsec -= 1000000000;
      deadline.tv_sec++;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) != 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &woke);
    intervals[i] = (double)(woke.tv_sec - last.tv_sec) * 1e3 + (double)(woke.tv_nsec - last.tv_nsec) / 1e6;
    last = woke;
  }
  qsort(intervals, (size_t)n, sizeof(double), Compare);
  printf("median %.1f ms, p99 %.1f ms, max %.1f ms\n", intervals[(n + 1) / 2 - 1], intervals[(n * 99 + 99) / 100 - 1],
         intervals[n - 1]);
  free(intervals);
  return 0;
}
