/* The floor to beat: the same dialogue, bytes and pause as the program on Linux, written plainly
   in C with stdio. */
#include <math.h>
#include <stdio.h>

static void enter_coordinate_set(int* x, int* y) {
  printf("Enter a coordinate set\n");
  fflush(stdout);
  printf("x: ");
  fflush(stdout);
  scanf("%d", x);
  printf("y: ");
  fflush(stdout);
  scanf("%d", y);
}

int main(void) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  enter_coordinate_set(&x1, &y1);
  enter_coordinate_set(&x2, &y2);
  float d = (float)sqrt(pow((double)x2 - x1, 2.0) + pow((double)y2 - y1, 2.0));
  printf("The distance between the two points is: %.2f\n", d);
  fflush(stdout);
  printf("Press any key to continue . . . ");
  fflush(stdout);
  getchar();
  printf("\n");
  return 0;
}
