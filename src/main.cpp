// melody: plays one fixed 32-note melody through Beep, then exits 0.

#ifdef _WIN32
#include <windows.h>
#else
#include <beep.h>
#endif

// Plays a 16-note phrase twice in sequence, ignoring what each Beep returns, so a failed tone
// changes neither the order nor the exit status.
int main()
{
    Beep(329, 300);
    Beep(493, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(783, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(329, 100);
    Beep(493, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(392, 250);
    Beep(440, 200);
    Beep(587, 300);
    Beep(349, 250);
    Beep(587, 500);

    Beep(329, 300);
    Beep(493, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(783, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(329, 100);
    Beep(493, 300);
    Beep(698, 300);
    Beep(659, 600);
    Beep(392, 250);
    Beep(440, 200);
    Beep(587, 300);
    Beep(349, 250);
    // 400 ms here against 500 in the first pass: 5500 + 5400 makes 10900 ms.
    Beep(587, 400);

    return 0;
}
