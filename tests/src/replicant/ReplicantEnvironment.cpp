// ReplicantEnvironment.cpp: the application object every replicant test
// runs under, as the tray icon runs under the Deskbar's.
#include <Application.h>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		// The placement cases assume the default 1024 by 768 screen.
		unsetenv("BEKITS_SCREEN");
		fApplication = new BApplication(
			"application/x-vnd.Sorvanti-Vrennel-ReplicantTest");
		ASSERT_EQ(B_OK, fApplication->InitCheck());
	}

	void TearDown() override
	{
		delete fApplication;
		fApplication = NULL;
	}

private:
	BApplication*	fApplication = NULL;
};

::testing::Environment* const sEnvironment
	= ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
