// The resource tests' helper: a program that carries resources and must
// still run.
#include <stdio.h>

int
main()
{
	printf("resource test app ran\n");
	return 0;
}
