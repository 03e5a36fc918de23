/* A point-to-point link between two network namespaces, emulated in user space (this kernel has no
 * netem): one TUN device in each, packets carried between them with a fixed one-way delay, and the
 * direction towards the first namespace limited to a rate through a bounded FIFO queue, as a slow
 * access link is.
 *
 *   link_emulator CLIENT_NS SERVER_NS DOWN_KBIT DELAY_MS READY_FILE
 *
 * Creates "vqtun" in /run/netns/CLIENT_NS and /run/netns/SERVER_NS, writes READY_FILE and carries
 * packets until it is terminated; the devices go with it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { QUEUE = 128, PACKET = 2048 };

struct Packet {
  int64_t due_ns;
  ssize_t length;
  unsigned char data[PACKET];
};
struct Direction {
  int from, to;
  int64_t ns_per_byte; /* 0: no rate limit */
  int64_t free_at_ns;  /* when the rate-limited sender has sent everything queued */
  struct Packet queue[QUEUE];
  int head, count;
};

static volatile sig_atomic_t stopping = 0;
static void on_signal(int sig) {
  (void)sig;
  stopping = 1;
}

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int open_tun_in(const char* netns) {
  char path[256];
  snprintf(path, sizeof path, "/run/netns/%s", netns);
  int ns = open(path, O_RDONLY);
  if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
    perror(path);
    exit(1);
  }
  close(ns);
  int fd = open("/dev/net/tun", O_RDWR);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  strncpy(ifr.ifr_name, "vqtun", IFNAMSIZ - 1);
  if (fd < 0 || ioctl(fd, TUNSETIFF, &ifr) != 0) {
    perror("TUNSETIFF");
    exit(1);
  }
  return fd;
}

/* Reads one packet and queues it; drops it when the queue is full (tail drop). */
static void receive(struct Direction* d, int64_t delay_ns) {
  static unsigned char dropped[PACKET];
  if (d->count == QUEUE) {
    if (read(d->from, dropped, PACKET) < 0) { /* nothing to drop */
    }
    return;
  }
  struct Packet* p = &d->queue[(d->head + d->count) % QUEUE];
  ssize_t n = read(d->from, p->data, PACKET);
  if (n <= 0) return;
  int64_t now = now_ns();
  int64_t sent = now;
  if (d->ns_per_byte > 0) {
    d->free_at_ns = (d->free_at_ns > now ? d->free_at_ns : now) + n * d->ns_per_byte;
    sent = d->free_at_ns;
  }
  p->length = n;
  p->due_ns = sent + delay_ns;
  d->count++;
}

static void deliver(struct Direction* d, int64_t now) {
  while (d->count > 0 && d->queue[d->head].due_ns <= now) {
    struct Packet* p = &d->queue[d->head];
    if (write(d->to, p->data, (size_t)p->length) < 0) { /* a dropped packet, as on a real link */
    }
    d->head = (d->head + 1) % QUEUE;
    d->count--;
  }
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s CLIENT_NS SERVER_NS DOWN_KBIT DELAY_MS READY_FILE\n", argv[0]);
    return 2;
  }
  static struct Direction up, down; /* up: client to server, unlimited; down: limited */
  int client = open_tun_in(argv[1]);
  int server = open_tun_in(argv[2]);
  up.from = client;
  up.to = server;
  down.from = server;
  down.to = client;
  down.ns_per_byte = 8000000 / atol(argv[3]); /* 8 bits per byte at DOWN_KBIT kbit/s */
  int64_t delay_ns = atol(argv[4]) * 1000000LL;
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  FILE* ready = fopen(argv[5], "w");
  if (ready == NULL) {
    perror(argv[5]);
    return 1;
  }
  fclose(ready);

  while (!stopping) {
    int64_t now = now_ns();
    deliver(&up, now);
    deliver(&down, now);
    int64_t next = now + 100000000; /* look at least every 100 ms */
    if (up.count > 0 && up.queue[up.head].due_ns < next) next = up.queue[up.head].due_ns;
    if (down.count > 0 && down.queue[down.head].due_ns < next) next = down.queue[down.head].due_ns;
    struct timespec wait = {(next - now) / 1000000000, (next - now) % 1000000000};
    struct pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (ppoll(fds, 2, &wait, NULL) < 0) continue;
    if (fds[0].revents & POLLIN) receive(&up, delay_ns);
    if (fds[1].revents & POLLIN) receive(&down, delay_ns);
  }
  return 0;
}
