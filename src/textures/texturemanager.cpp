// The texture manager's directory of textures: names, use types and sizes, looked up by name.
#include "textures/textures.h"

#include <string.h>
#include <strings.h>

#include "c_console.h"
#include "cmdlib.h"

FTextureManager TexMan;

FTexture::FTexture(const char *name, int usetype, int width, int height)
	: Name(name), UseType(BYTE(usetype)), Width(WORD(width)), Height(WORD(height)),
	  xScale(FRACUNIT), yScale(FRACUNIT)
{
}

int FTexture::GetScaledWidth() const
{
	int64_t w = (int64_t(Width) << 32) / (xScale > 0 ? xScale : FRACUNIT);
	return int((w + 0x8000) >> 16);
}

int FTexture::GetScaledHeight() const
{
	int64_t h = (int64_t(Height) << 32) / (yScale > 0 ? yScale : FRACUNIT);
	return int((h + 0x8000) >> 16);
}

FTextureManager::FTextureManager()
{
	DefaultTexture.SetInvalid();
}

FTextureManager::~FTextureManager()
{
	DeleteAll();
}

void FTextureManager::DeleteAll()
{
	for (FTexture *tex : Textures)
	{
		delete tex;
	}
	Textures.Clear();
	DefaultTexture.SetInvalid();
}

void FTextureManager::Init()
{
	DeleteAll();
	// Texture 0 stands for "no texture": it draws nothing and is what "-" names.
	Textures.Push(new FTexture("-", FTexture::TEX_Null, 64, 64));
	DefaultTexture.SetNull();
}

FTextureID FTextureManager::AddTexture(FTexture *texture)
{
	if (Textures.Size() == 0)
	{
		Init();
	}
	FTextureID id(int(Textures.Push(texture)));
	if (texture->UseType == FTexture::TEX_Wall && DefaultTexture.isNull())
	{
		DefaultTexture = id;
	}
	return id;
}

FTextureID FTextureManager::CheckForTexture(const char *name, int usetype, BITFIELD flags)
{
	if (name == nullptr || name[0] == '\0' || (name[0] == '-' && name[1] == '\0'))
	{
		return FNullTextureID();
	}
	// Short names match on their first 8 characters; paths match whole.
	FString shortname = name;
	if (strchr(name, '/') == nullptr && shortname.Len() > 8)
	{
		shortname = shortname.Left(8);
	}
	int anymatch = -1;
	int first = (flags & TEXMAN_ReturnFirst) ? 1 : int(Textures.Size()) - 1;
	int step = (flags & TEXMAN_ReturnFirst) ? 1 : -1;
	for (int i = first; i >= 1 && i < int(Textures.Size()); i += step)
	{
		FTexture *tex = Textures[i];
		if (strcasecmp(tex->Name.GetChars(), shortname.GetChars()) != 0)
		{
			continue;
		}
		if (usetype == FTexture::TEX_Any || tex->UseType == usetype)
		{
			return FTextureID(i);
		}
		if (anymatch < 0 && tex->UseType != FTexture::TEX_Null)
		{
			anymatch = i;
		}
	}
	if ((flags & TEXMAN_TryAny) && anymatch >= 0)
	{
		return FTextureID(anymatch);
	}
	return FTextureID(-1);
}

FTextureID FTextureManager::GetTexture(const char *name, int usetype, BITFIELD flags)
{
	if (name == nullptr || name[0] == '\0')
	{
		return FNullTextureID();
	}
	FTextureID id = CheckForTexture(name, usetype, flags | TEXMAN_TryAny);
	if (!id.Exists())
	{
		Printf("Unknown texture: \"%s\"\n", name);
		id = DefaultTexture;
	}
	return id;
}

FTexture *FTextureManager::operator[](FTextureID id)
{
	int index = id.GetIndex();
	return index >= 0 && index < int(Textures.Size()) ? Textures[index] : nullptr;
}

FTexture *FTextureManager::operator[](const char *name)
{
	if (name == nullptr || name[0] == '\0')
	{
		return Textures.Size() > 0 ? Textures[0] : nullptr;
	}
	return (*this)[CheckForTexture(name, FTexture::TEX_Any, TEXMAN_TryAny)];
}
