/*
 * startup.c - vector table, reset and the millisecond tick for the
 * Cortex-M3 of QEMU's mps2-an385, without any C library.
 */
#include "board.h"

extern uint32_t data_start[], data_end[], data_load[], bss_start[], bss_end[], stack_top[];
int main(void);

static volatile uint32_t ticks;

uint32_t board_millis(void)
{
    return ticks;
}

static void systick_handler(void)
{
    ++ticks;
}

/* Faults and unexpected interrupts stop here, visible in a debugger. */
static void halt(void)
{
    for (;;) {
    }
}

void reset_handler(void);

void reset_handler(void)
{
    uint32_t *from = data_load, *to = data_start;
    while (to < data_end)
        *to++ = *from++;
    for (to = bss_start; to < bss_end; ++to)
        *to = 0;
    main();
    halt();
}

/* The compiler may call these for struct copies and clears even with
 * -ffreestanding. */
void *memset(void *dest, int value, unsigned long n);
void *memcpy(void *dest, const void *src, unsigned long n);

void *memset(void *dest, int value, unsigned long n)
{
    unsigned char *d = (unsigned char *)dest;
    while (n--)
        *d++ = (unsigned char)value;
    return dest;
}

void *memcpy(void *dest, const void *src, unsigned long n)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)src;
    while (n--)
        *d++ = *s++;
    return dest;
}

typedef void (*vector_t)(void);

/* Stack top, reset, then the core's exceptions up to SysTick (15). */
__attribute__((section(".vectors"), used)) static const vector_t vectors[16] = {
    (vector_t)(uintptr_t)stack_top, reset_handler, halt, halt, halt, halt, halt, 0, 0, 0, 0, halt, halt, 0, halt,
    systick_handler,
};

/* SysTick from the 25 MHz core clock: one interrupt per millisecond. */
void board_start_tick(void)
{
    volatile uint32_t *syst = (volatile uint32_t *)0xE000E010u;
    syst[1] = BOARD_CORE_HZ / 1000u - 1u; /* reload */
    syst[2] = 0;                         /* current value */
    syst[0] = 7u;                        /* core clock, interrupt, enable */
}
